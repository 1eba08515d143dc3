// Visible-span resolution on hand-made spans, with a drawing stand-in that
// records what it was handed.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ScanFixture.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/Visible.h"

namespace {

// One pixel in the 16.16 fixed point of span edges and depths: 10 * kFix is x = 10, and kFix / 512
// is 128 units.
constexpr int32_t kFix = 65536;

// One recorded call of the drawing hook, with x0 and x1 in fixed point. The tests compare the span
// pointers by address only, since the flush gives the spans back to the pool.
struct Draw {
    Span* front;
    int32_t x0, x1;
    std::vector<Span*> stack;
};

// The hook is a plain function with no argument for test data, so the record is shared by all
// tests here and has to be cleared before each round that counts draws.
std::vector<Draw>& draws() {
    static std::vector<Draw> d;
    return d;
}

// Copies the chain from the front span backwards along next while the links still hold, then
// answers 0 so that the resolver carries on.
ZvStatus recordDraw(Renderer*, OutputDesc*, Span* front, int32_t x0, int32_t x1) {
    Draw d{front, x0, x1, {}};
    for (Span* s = front; s != nullptr; s = s->next)
        d.stack.push_back(s);
    draws().push_back(d);
    return 0;
}

class VisibleTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        draws().clear();
        ASSERT_TRUE(make(sfix::outSpec(32, 4, 1)));
        // Has to be in place before the first span is added, so that every stretch reaches the
        // recorder.
        desc_->drawVisible = recordDraw;
        for (Prim*& p : prims_)
            p = sfix::newTestPrim();
        startVisible(skeleton_);
    }
    void TearDown() override {
        // A failed assertion can leave spans on the line that still point at the primitives, so
        // the line is emptied before those are released.
        flushLine(renderer_, desc_);
        for (Prim* p : prims_) {
            // Some tests point frameData at their own local variables, which are gone by now, so
            // the release must not find them.
            p->frameData = nullptr;
            releaseObject(&p->header);
        }
        ScanTest::TearDown();
    }
    // A span from the pool between two x with depths at both ends (pixels).
    Span* span(double x0, double x1, double d0, double d1, int prim = 0) {
        auto* s = static_cast<Span*>(getBlock(skeleton_->spanPool));
        *s = Span{};
        // The cast cuts toward zero. Sixteenths and quarters of a pixel, as used here, convert
        // exactly.
        s->leftX = static_cast<int32_t>(x0 * kFix);
        s->unreplacedLeftX = s->leftX;
        s->rightX = static_cast<int32_t>(x1 * kFix);
        s->leftDepth = static_cast<int32_t>(d0 * kFix);
        s->rightDepth = static_cast<int32_t>(d1 * kFix);
        // Three values are in use: x in slot 0 and depth in slot 2, while slot 1 stays zero. The
        // deltas are the change over the whole span, not per pixel: x from 2 to 8 gives 6.
        s->n = 3;
        s->values[0] = static_cast<float>(x0);
        s->values[2] = static_cast<float>(d0);
        s->deltas[0] = static_cast<float>(x1 - x0);
        s->deltas[2] = static_cast<float>(d1 - d0);
        s->prim = prims_[prim];
        return s;
    }
    ZvStatus add(Span* s) { return addSpan(renderer_, desc_, s, s->prim); }
    Prim* prims_[3] = {};
};

// The span at depth 5 covers 2 to 8, inside the 0 to 10 of the opaque one at depth 1, so it must
// neither split the drawing nor appear in the stack.
TEST_F(VisibleTest, AWhollyNearerLongerOpaqueSpanHidesTheOther) {
    Span* a = span(0, 10, 1, 1);
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(span(2, 8, 5, 5, 1)), 0);
    ASSERT_EQ(flushLine(renderer_, desc_), 0);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].front, a);
    EXPECT_EQ(draws()[0].x0, 0);
    EXPECT_EQ(draws()[0].x1, 10 * kFix);
    EXPECT_EQ(draws()[0].stack.size(), 1u);
    // The hidden span must go back to the pool as well as the drawn one.
    EXPECT_EQ(sfix::inUse(skeleton_->spanPool), 0);
}

TEST_F(VisibleTest, DrawingIsCutToTheRasterWhereverTheSpansEnd) {
    Span* left = span(0, 10, 1, 1);
    // Only the fixed-point edges go to the extremes; the float values still describe a span from 0
    // to 10.
    left->leftX = left->unreplacedLeftX = INT32_MIN;
    Span* right = span(20, 30, 1, 1, 1);
    right->rightX = INT32_MAX;
    ASSERT_EQ(add(left), 0);
    ASSERT_EQ(add(right), 0);
    ASSERT_EQ(flushLine(renderer_, desc_), 0);
    // Empty stretches are left out of the comparison, so the resolver may report them. The gap
    // from 10 to 20 must not be drawn, and the right span stops at the raster width of 32.
    std::vector<std::pair<int32_t, int32_t>> drawn;
    for (const Draw& d : draws())
        if (d.x1 > d.x0) drawn.emplace_back(d.x0, d.x1);
    EXPECT_EQ(drawn,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 10 * kFix}, {20 * kFix, 32 * kFix}}));
}

// A depth of 1e6 times 65536 is far beyond 32 bits and must stop at the limit, while 2.5 converts
// exactly to 163840.
TEST_F(VisibleTest, DepthsBeyondTheFixedRangeSaturate) {
    const struct {
        double depth;
        int32_t fixed;
    } cases[] = {{1e6, INT32_MAX}, {-1e6, INT32_MIN}, {2.5, 5 * kFix / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        Span* s = span(0, 10, 0, 0);
        // Set after span() has run, because the helper's own cast to int32_t would overflow with
        // such a depth. It also shows that depthAtX comes from the float value, as leftDepth is 0
        // here.
        s->values[2] = static_cast<float>(c.depth);
        ASSERT_EQ(add(s), 0);
        EXPECT_EQ(s->depthAtX, c.fixed);
        ASSERT_EQ(flushLine(renderer_, desc_), 0);
        startVisible(skeleton_);
    }
}

// The second span falls one unit of depth per pixel from 20.25, so it meets the constant depth 10
// at x = 10.25. That is 671744 in fixed point, and the switch comes 128 units later, at 671872.
// Both stretches share that x, with no gap or overlap.
TEST_F(VisibleTest, SpansCrossingInDepthSwitchJustPastTheCrossing) {
    Span* a = span(0, 20, 10, 10);
    Span* b = span(0, 20, 20.25, 0.25, 1);
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(b), 0);
    ASSERT_EQ(flushLine(renderer_, desc_), 0);
    const int32_t crossing = static_cast<int32_t>(10.25 * kFix) + kFix / 512;
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].front, a);
    EXPECT_EQ(draws()[0].x0, 0);
    EXPECT_EQ(draws()[0].x1, crossing);
    EXPECT_EQ(draws()[1].front, b);
    EXPECT_EQ(draws()[1].x0, crossing);
    EXPECT_EQ(draws()[1].x1, 20 * kFix);
}

// Many sloped opaque spans that end, start and cross one another all along
// the line: every stretch drawn shows the span nearest at its middle (a
// crossing is placed 1/512 pixel past where it falls, so stretches too short
// to tell are left out).
TEST_F(VisibleTest, EveryStretchShowsTheNearestSpanAmongManyCrossingOnes) {
    struct Piece {
        double x0, x1, d0, d1;
    };
    // Fixed seeds make a failure repeatable; the seed is printed with each message.
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        uint32_t state = seed;
        auto next = [&state](int32_t range) {
            // A linear congruential step that wraps at 32 bits. The shift drops the low bits,
            // which repeat after short periods.
            state = state * 1664525u + 1013904223u;
            return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(range));
        };
        std::vector<Piece> pieces;
        for (int i = 0; i < 14; ++i) {
            // In sixteenths of a pixel: starts run from 0 to 447 and widths from 16 to 207, with
            // the end capped at 512, which is x = 32. So a start of 447 with a width of 207 ends
            // at 32 instead of 40.875.
            const int32_t a = next(28 * 16), w = 16 + next(12 * 16);
            pieces.push_back({a / 16.0, std::min(a + w, 32 * 16) / 16.0, 1 + next(160) / 16.0,
                              1 + next(160) / 16.0});
        }
        // The spans are handed in by left edge, the order in which a line is swept.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& p, const Piece& q) { return p.x0 < q.x0; });
        draws().clear();
        // The pieces are kept by value, so the check below needs no span that has gone back to the
        // pool.
        std::vector<std::pair<Span*, Piece>> made;
        for (const Piece& p : pieces) {
            Span* sp = span(p.x0, p.x1, p.d0, p.d1);
            made.emplace_back(sp, p);
            ASSERT_EQ(add(sp), 0) << seed;
        }
        ASSERT_EQ(flushLine(renderer_, desc_), 0) << seed;
        auto depthAt = [](const Piece& p, double x) {
            return p.d0 + (p.d1 - p.d0) * (x - p.x0) / (p.x1 - p.x0);
        };
        int32_t checked = 0;
        for (const Draw& d : draws()) {
            // 1/64 pixel is eight times the shift of a crossing, so the middle of a longer stretch
            // lies clear of it.
            if (d.x1 - d.x0 < kFix / 64) continue;
            const double xm = (d.x0 + d.x1) / 2.0 / kFix;
            const Piece* front = nullptr;
            double nearest = 1e30;
            for (const auto& m : made) {
                // A span covers its left edge but not its right one. Testing the range first also
                // rules out a piece elsewhere on the line whose block address was used again.
                if (xm < m.second.x0 || xm >= m.second.x1) continue;
                const double depth = depthAt(m.second, xm);
                if (m.first == d.front) front = &m.second;
                nearest = std::min(nearest, depth);
            }
            // Fails when the span drawn in front does not even cover the middle of its stretch.
            ASSERT_NE(front, nullptr) << seed << " at " << xm;
            // Depths are compared instead of spans, so either of two equally near spans may be in
            // front; the tolerance takes up rounding.
            EXPECT_LE(depthAt(*front, xm), nearest + 1e-3) << seed << " at " << xm;
            ++checked;
        }
        // Keeps the test from passing with nothing checked: 14 crossing spans must give more than
        // 14 stretches long enough to judge.
        EXPECT_GT(checked, 14) << seed;
    }
}

// The third span is nearer than the second and moves currentX to 12. A span from 6 to 12 then has
// nothing left to show, even though it is the nearest.
TEST_F(VisibleTest, ASpanEndingAtTheCurrentXIsDropped) {
    ASSERT_EQ(add(span(0, 10, 1, 1)), 0);
    ASSERT_EQ(add(span(5, 20, 5, 5, 1)), 0);
    EXPECT_EQ(skeleton_->currentX, 0) << "the second span lies behind the first";
    ASSERT_EQ(add(span(12, 30, 0.5, 0.5, 2)), 0);
    ASSERT_EQ(skeleton_->currentX, 12 * kFix);
    Span* late = span(6, 12, 0.5, 0.5);
    // Counted after the late span took its block, so one fewer means that adding it gave the block
    // straight back.
    const int32_t before = sfix::inUse(skeleton_->spanPool);
    ASSERT_EQ(add(late), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->spanPool), before - 1);
}

// Both spans start at depth 5, but one falls to 0 by x = 10 and is nearer right after the start.
// It must win whichever is added first, so the order of adding cannot break the tie.
TEST_F(VisibleTest, AtEqualDepthTheFasterDecreasingSpanIsInFront) {
    for (bool fastFirst : {false, true}) {
        SCOPED_TRACE(fastFirst);
        draws().clear();
        Span* slow = span(0, 10, 5, 5);
        Span* fast = span(0, 10, 5, 0, 1);
        ASSERT_EQ(add(fastFirst ? fast : slow), 0);
        ASSERT_EQ(add(fastFirst ? slow : fast), 0);
        ASSERT_EQ(flushLine(renderer_, desc_), 0);
        ASSERT_FALSE(draws().empty());
        EXPECT_EQ(draws()[0].front, fast);
        EXPECT_EQ(draws().back().x1, 10 * kFix);
    }
}

// The same layout as in the hiding test above, but the far span must survive and turn up behind
// the front one in at least one draw.
TEST_F(VisibleTest, TransparentFrontsAndTheDepthPassHideNothing) {
    const struct {
        const char* name;
        int32_t needs;
        int16_t flags;
    } cases[] = {{"transparent front", VIS_NEEDS_TRANSPARENT, 0},
                 {"depth pass", 0, SKELETON_DEPTH_PASS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draws().clear();
        prims_[0]->needs = c.needs;
        // Both settings are written in each case, so the second runs with an opaque primitive and
        // only the pass flag differs.
        skeleton_->flags = c.flags;
        Span* front = span(0, 10, 1, 1);
        Span* behind = span(2, 8, 5, 5, 1);
        ASSERT_EQ(add(front), 0);
        ASSERT_EQ(add(behind), 0);
        ASSERT_EQ(flushLine(renderer_, desc_), 0);
        bool reached = false;
        for (const Draw& d : draws()) {
            EXPECT_EQ(d.front, front);
            for (Span* s : d.stack)
                reached = reached || s == behind;
        }
        EXPECT_TRUE(reached);
    }
}

TEST_F(VisibleTest, CoplanarNeighboursShareASurfaceIdAndIdsFollowTheFacingSign) {
    skeleton_->aaaActive = 1;
    // The single vertex of all three polygons. Its dot product with the normal is -100 for z = -1,
    // facing the eye, and 100 for z = 1, facing away.
    float toward[3] = {0.0f, 0.0f, 100.0f};
    PolyFrame frames[3]{};
    const float normals[3][3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        frames[i].keptCount = 1;
        frames[i].vertices = toward;
        for (int k = 0; k < 3; ++k)
            frames[i].normal[k] = normals[i][k];
        prims_[i]->frameData = &frames[i];
    }
    Span* a = span(0, 5, 3, 3, 0);
    // Starts at x = 5, where the first span ends, and lies in the same plane. The third starts at
    // 20, touching neither.
    Span* b = span(5, 10, 3, 3, 1);
    Span* c = span(20, 25, 3, 3, 2);
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(b), 0);
    ASSERT_EQ(add(c), 0);
    EXPECT_EQ(a->surfaceId, 1) << "facing the eye: a positive id";
    EXPECT_EQ(b->surfaceId, 1) << "the neighbour ending where it starts gives its id";
    EXPECT_EQ(c->surfaceId, -1) << "facing away: a negative id";
    EXPECT_EQ(frames[1].surfaceId, 1);
    EXPECT_EQ(frames[2].surfaceId, -1);
    // Still 2 after two spans facing the eye, so the second took over its neighbour's id and used
    // up no new one. Negative ids count downwards.
    EXPECT_EQ(skeleton_->nextPositiveId, 2);
    EXPECT_EQ(skeleton_->nextNegativeId, -2);
}

// The polygon faces the eye as in the test above, but aaaActive is not set, so both the span and
// its frame data keep id 0.
TEST_F(VisibleTest, SurfaceIdsAreLookedUpOnlyInTheAdaptiveModes) {
    PolyFrame frame{};
    float toward[3] = {0.0f, 0.0f, 100.0f};
    frame.keptCount = 1;
    frame.vertices = toward;
    frame.normal[2] = -1.0f;
    prims_[0]->frameData = &frame;
    Span* a = span(0, 5, 3, 3, 0);
    ASSERT_EQ(add(a), 0);
    EXPECT_EQ(a->surfaceId, 0);
    EXPECT_EQ(frame.surfaceId, 0);
}

} // namespace
