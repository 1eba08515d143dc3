// Span set-up: edges of hand-made polygons paired into spans line by line,
// recorded by a stand-in for visible-span resolution.
#include <cstdint>

#include "ScanFixture.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/Span.h"
#include "renderer/system/ErrorReport.h"

namespace {

constexpr int32_t kFix = 65536;

struct Made {
    int32_t line;
    int32_t leftX, rightX, unreplacedLeftX;
    Prim* prim;
};

std::vector<Made>& made() {
    static std::vector<Made> m;
    return m;
}

ZvStatus recordSpan(Renderer* renderer, OutputDesc*, Span* span, Prim* prim) {
    Skeleton* s = rendererSkeleton(renderer);
    made().push_back({s->line, span->leftX, span->rightX, span->unreplacedLeftX, prim});
    putBlock(s->spanPool, span);
    return 0;
}

std::vector<ZvStatus>& reported() {
    static std::vector<ZvStatus> r;
    return r;
}

int32_t forgive(ZvStatus status, void*) {
    reported().push_back(status);
    return 0;
}

class ReconsTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        made().clear();
        reported().clear();
        ASSERT_TRUE(make(sfix::outSpec(16, 10, 1)));
        desc_->addSpan = recordSpan;
        desc_->flushLine = [](Renderer*, OutputDesc*) -> ZvStatus { return 0; };
        ASSERT_EQ(selectPENPool(skeleton_, 3), 0);
        for (int i = 0; i < 2; ++i) {
            prims_[i] = sfix::newTestPrim();
            prims_[i]->primId = i + 1;
        }
    }
    void TearDown() override {
        for (Prim* p : prims_) {
            EXPECT_EQ(p->activeEdges, 0);
            releaseObject(&p->header);
        }
        ScanTest::TearDown();
    }
    // A closed polygon of screen points (x, y) at depth 100.
    void polygon(const std::vector<std::pair<float, float>>& points, int prim = 0) {
        PEN t{};
        t.flags = PEN_NEW;
        t.n = 3;
        t.prim = prims_[prim];
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            const float p[3] = {a.first, a.second, 100.0f};
            const float q[3] = {b.first, b.second, 100.0f};
            ASSERT_EQ(newPEN(skeleton_, &t, p, q), 0);
        }
    }
    Prim* prims_[2] = {};
};

TEST_F(ReconsTest, AVertexOnALineEndsOneEdgeAndStartsTheNext) {
    // The right side bends at (8, 4), exactly on line 4; the bottom edge
    // lies on line 1 and makes no edge, but line 1 is covered.
    polygon({{2, 1}, {4, 1}, {8, 4}, {2, 7}});
    ASSERT_EQ(aascan(renderer_), 0);
    ASSERT_EQ(made().size(), 6u) << "lines 6 down to 1";
    for (const Made& m : made()) {
        SCOPED_TRACE(m.line);
        const double right =
            m.line >= 4 ? 8.0 - (m.line - 4) * 2.0 : 4.0 + (m.line - 1) * 4.0 / 3.0;
        EXPECT_EQ(m.leftX, 2 * kFix);
        EXPECT_NEAR(m.rightX, right * kFix, 4.0);
    }
    EXPECT_EQ(made().front().line, 6);
    EXPECT_EQ(made().back().line, 1);
    EXPECT_EQ(sfix::inUse(skeleton_->spanPool), 0);
}

// A left edge pairs with the first edge after it in the band of its
// primitive id that runs the other way, whichever polygon made it.
TEST_F(ReconsTest, EdgesPairInBandOrderWithinTheirPrimitiveId) {
    // Overlapping quads x 2..8 and 5..11 over lines 5 to 2, the second wound
    // the other way; under one id the first left edge meets the second
    // polygon's left edge first.
    const struct {
        const char* name;
        int32_t secondId;
        int32_t spans[2][2];
    } cases[] = {
        {"own ids", 2, {{2, 8}, {5, 11}}},
        {"one id", 1, {{2, 5}, {8, 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made().clear();
        prims_[1]->primId = c.secondId;
        polygon({{2, 6}, {2, 2}, {8, 2}, {8, 6}}, 0);
        polygon({{5, 6}, {11, 6}, {11, 2}, {5, 2}}, 1);
        ASSERT_EQ(aascan(renderer_), 0);
        ASSERT_EQ(made().size(), 8u) << "two spans on each of lines 5 to 2";
        for (size_t i = 0; i < made().size(); ++i) {
            SCOPED_TRACE(made()[i].line);
            EXPECT_EQ(made()[i].leftX, c.spans[i % 2][0] * kFix);
            EXPECT_EQ(made()[i].rightX, c.spans[i % 2][1] * kFix);
        }
    }
}

TEST_F(ReconsTest, AConcavePolygonPairsItsFourEdgesInXOrder) {
    // A U: on lines 7 to 4 its edges at x 2, 4, 8 and 10 make two spans.
    polygon({{2, 8}, {2, 2}, {10, 2}, {10, 8}, {8, 8}, {8, 4}, {4, 4}, {4, 8}});
    ASSERT_EQ(aascan(renderer_), 0);
    std::vector<std::vector<int32_t>> spans;
    for (const Made& m : made())
        spans.push_back({m.line, m.leftX / kFix, m.rightX / kFix});
    const std::vector<std::vector<int32_t>> expected = {
        {7, 2, 4},  {7, 8, 10}, {6, 2, 4},  {6, 8, 10}, {5, 2, 4},
        {5, 8, 10}, {4, 2, 4},  {4, 8, 10}, {3, 2, 10}, {2, 2, 10}};
    EXPECT_EQ(spans, expected);
}

// The flushes of a frame: the line and the edges the second primitive holds.
std::vector<std::pair<int32_t, int32_t>>& flushes() {
    static std::vector<std::pair<int32_t, int32_t>> f;
    return f;
}
Prim* gWatched = nullptr;
int32_t gFailLine = -1;

TEST_F(ReconsTest, EdgesWithinOneLineHoldTheirPrimitiveUntilTheNextLine) {
    // A triangle between y 5.2 and 5.6 crosses no line: its three edges end
    // on line 5, where they enter, and start no span; the line still counts
    // as having edges, and the edges go when line 4 starts or the frame ends.
    const struct {
        const char* name;
        bool quad; // a quad over lines 7 to 2 as well
        int32_t failLine;
        std::vector<std::pair<int32_t, int32_t>> flushes;
    } cases[] = {
        {"with a quad", true, -1, {{7, 3}, {6, 3}, {5, 3}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}},
        {"alone", false, -1, {{5, 3}}},
        {"frame ending on that line", true, 5, {{7, 3}, {6, 3}, {5, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made().clear();
        flushes().clear();
        gWatched = prims_[1];
        gFailLine = c.failLine;
        desc_->flushLine = [](Renderer* r, OutputDesc*) -> ZvStatus {
            const int32_t line = rendererSkeleton(r)->line;
            flushes().push_back({line, gWatched->activeEdges});
            return line == gFailLine ? 7 | TERMINATE : 0;
        };
        if (c.quad) polygon({{2, 8}, {2, 2}, {10, 2}, {10, 8}}, 0);
        polygon({{12, 5.2f}, {14, 5.2f}, {13, 5.6f}}, 1);
        EXPECT_EQ(aascan(renderer_), c.failLine < 0 ? 0 : (7 | TERMINATE));
        EXPECT_EQ(flushes(), c.flushes);
        EXPECT_EQ(prims_[1]->activeEdges, 0);
        EXPECT_EQ(sfix::inUse(skeleton_->penPool), 0);
        for (const Made& m : made())
            EXPECT_EQ(m.prim, prims_[0]);
    }
}

TEST_F(ReconsTest, ASliverIsNotDrawnAndTheNextSpanStartsAtItsLeftX) {
    const float sliver = 1.0f / 512.0f;
    polygon({{5 + sliver, 8}, {5 + sliver, 2}, {9, 2}, {9, 8}}, 1);
    polygon({{5, 6}, {5, 2}, {5 + sliver, 2}, {5 + sliver, 6}}, 0);
    ASSERT_EQ(aascan(renderer_), 0);
    ASSERT_EQ(made().size(), 6u) << "only the wide polygon's spans, lines 7 to 2";
    for (const Made& m : made()) {
        SCOPED_TRACE(m.line);
        EXPECT_EQ(m.prim, prims_[1]);
        EXPECT_EQ(m.unreplacedLeftX, static_cast<int32_t>((5 + sliver) * kFix));
        EXPECT_EQ(m.leftX, m.line < 6 ? 5 * kFix : m.unreplacedLeftX);
        EXPECT_EQ(m.rightX, 9 * kFix);
    }
}

TEST_F(ReconsTest, AnUnpairedEdgeIsReportedAndTheLineGoesOn) {
    setErrorCallback(context_, forgive);
    // Two halves of one shape under different primitive ids: neither left
    // edge finds a partner of its own primitive.
    PEN t{};
    t.flags = PEN_NEW;
    t.n = 3;
    const float top[3] = {2, 5, 100}, bottom[3] = {2, 3, 100};
    const float top2[3] = {6, 5, 100}, bottom2[3] = {6, 3, 100};
    t.prim = prims_[0];
    ASSERT_EQ(newPEN(skeleton_, &t, top, bottom), 0);
    t.prim = prims_[1];
    ASSERT_EQ(newPEN(skeleton_, &t, bottom2, top2), 0);
    ASSERT_EQ(aascan(renderer_), 0);
    EXPECT_TRUE(made().empty());
    ASSERT_EQ(reported().size(), 4u) << "each edge on lines 4 and 3";
    EXPECT_EQ(reported()[0], RENDER_ERROR | EDGE_MISMATCH);
}

TEST_F(ReconsTest, LineEdgesMakeSpansAtLeastOnePixelWideInsideTheRaster) {
    LEN t{};
    t.prim = prims_[0];
    const struct {
        float x0, x1;
        double left, right;
    } cases[] = {{3.2f, 3.5f, 3.2, 4.2}, {15.5f, 15.6f, 15.5, 16.0}, {2.0f, 6.0f, 2.0, 6.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        made().clear();
        const float p[3] = {c.x0, 5.5f, 10.0f}, q[3] = {c.x1, 5.5f, 10.0f};
        ASSERT_EQ(newLEN(skeleton_, &t, p, q), 0);
        ASSERT_EQ(aascan(renderer_), 0);
        ASSERT_EQ(made().size(), 1u);
        EXPECT_EQ(made()[0].line, 5);
        EXPECT_EQ(made()[0].leftX, static_cast<int32_t>(c.left * kFix));
        EXPECT_NEAR(made()[0].rightX, c.right * kFix, 1.0);
    }
}

TEST_F(ReconsTest, ANewUpwardEdgeTakesTheSurfaceIdOfTheCoplanarEdgeEndingAtItsTop) {
    const struct {
        const char* name;
        int32_t adaptive;
        float upperNormalZ;
        int32_t id;
    } cases[] = {{"adaptive, coplanar", 1, -1.0f, 5},
                 {"not adaptive", 0, -1.0f, 0},
                 {"facing the other way", 1, 1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFrame upper{}, lower{};
        upper.normal[2] = c.upperNormalZ;
        upper.surfaceId = 5;
        lower.normal[2] = -1.0f;
        prims_[0]->frameData = &upper;
        prims_[1]->frameData = &lower;
        skeleton_->aaaActive = c.adaptive;
        // Two quads of one plane, one above the other, meeting at y = 5;
        // their right edges run upwards in vertex order.
        polygon({{2, 8}, {2, 5}, {6, 5}, {6, 8}}, 0);
        polygon({{2, 5}, {2, 2}, {6, 2}, {6, 5}}, 1);
        ASSERT_EQ(aascan(renderer_), 0);
        EXPECT_EQ(lower.surfaceId, c.id);
        prims_[0]->frameData = nullptr;
        prims_[1]->frameData = nullptr;
    }
}

TEST(SetDeltas, DividesByTheWidthUnlessAQuarterPixelOrLess) {
    constexpr int32_t kLeft = 3 * kFix;
    const struct {
        int32_t leftX, rightX;
        float expected; // rate of a difference of 1
    } cases[] = {
        {kLeft, kLeft + kFix / 5, 0.0f},
        {kLeft, kLeft + kFix / 4, 0.0f},
        {kLeft, kLeft + 2 * kFix, 0.5f},
        {kLeft, kLeft + kFix / 2, 2.0f},
        // Ends at both extremes of the 16.16 range: 65536 pixels apart.
        {INT32_MIN, INT32_MAX, 1.0f / 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rightX - static_cast<int64_t>(c.leftX));
        Span s{};
        s.n = 4;
        s.leftX = c.leftX;
        s.rightX = c.rightX;
        s.state = SPAN_DELTAS_PENDING | SPAN_SLOPE_PENDING;
        for (float& d : s.deltas)
            d = 1.0f;
        setDeltas(&s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.deltas[i], c.expected);
        EXPECT_EQ(s.deltas[4], 1.0f) << "beyond n untouched";
        EXPECT_EQ(s.state, 0);
        setDeltas(&s);
        EXPECT_EQ(s.deltas[0], c.expected) << "once only";
    }
}

} // namespace
