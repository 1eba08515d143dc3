// Whole frames of hand-made polygons through edge entry, span set-up and
// visible-span resolution, with a drawing stand-in that records each stretch.
#include "ScanFixture.h"
#include "renderer/scanline/Span.h"

namespace {

// Span x positions are fixed point with 65536 to a pixel, so column 6 is 393216.
constexpr int32_t kFix = 65536;

struct Stretch {
    int32_t line;
    Prim* front;
    int32_t x0, x1;
    bool operator==(const Stretch& o) const {
        return line == o.line && front == o.front && x0 == o.x0 && x1 == o.x1;
    }
};

std::vector<Stretch>& stretches() {
    static std::vector<Stretch> s;
    return s;
}

// Events split a visible stretch wherever any span ends; what shows is the
// stretches of one front joined.
ZvStatus recordStretch(Renderer* renderer, OutputDesc*, Span* front, int32_t x0, int32_t x1) {
    const int32_t line = rendererSkeleton(renderer)->line;
    std::vector<Stretch>& s = stretches();
    if (!s.empty() && s.back().line == line && s.back().front == front->prim && s.back().x1 == x0)
        s.back().x1 = x1;
    else
        s.push_back({line, front->prim, x0, x1});
    return 0;
}

class ScanFrameTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        stretches().clear();
        ASSERT_TRUE(make(sfix::outSpec(16, 10, 1)));
        desc_->drawVisible = recordStretch;
        // The pool is for three values per corner and must match t.n in rect(), so it is chosen
        // before any edge is entered.
        ASSERT_EQ(selectPENPool(skeleton_, 3), 0);
        for (int i = 0; i < 2; ++i) {
            prims_[i] = sfix::newTestPrim();
            prims_[i]->primId = i + 1;
        }
    }
    void TearDown() override {
        for (Prim* p : prims_)
            releaseObject(&p->header);
        ScanTest::TearDown();
    }
    // An axis-aligned rectangle at one depth.
    void rect(float x0, float y0, float x1, float y1, float depth, int prim) {
        PEN t{};
        t.flags = PEN_NEW;
        t.n = 3;
        t.prim = prims_[prim];
        const float corners[4][2] = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
        for (int i = 0; i < 4; ++i) {
            const float p[3] = {corners[i][0], corners[i][1], depth};
            // The modulo closes the outline: edge 3 runs from (x1, y1) back to corner 0 at (x0,
            // y1).
            const float q[3] = {corners[(i + 1) % 4][0], corners[(i + 1) % 4][1], depth};
            ASSERT_EQ(newPEN(skeleton_, &t, p, q), 0);
        }
    }
    Prim* prims_[2] = {};
};

TEST_F(ScanFrameTest, TheNearerRectangleCoversTheFartherWhereTheyOverlap) {
    rect(2, 2, 10, 8, 50, 0);
    rect(6, 4, 14, 6, 20, 1);
    ASSERT_EQ(aascan(renderer_), 0);
    std::vector<Stretch> expected;
    for (int32_t l = 7; l >= 2; --l) {
        if (l == 5 || l == 4) {
            expected.push_back({l, prims_[0], 2 * kFix, 6 * kFix});
            expected.push_back({l, prims_[1], 6 * kFix, 14 * kFix});
        } else {
            expected.push_back({l, prims_[0], 2 * kFix, 10 * kFix});
        }
    }
    EXPECT_EQ(stretches(), expected);
    EXPECT_EQ(sfix::inUse(skeleton_->spanPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->trackerPool), 0);
    EXPECT_EQ(prims_[0]->activeEdges, 0);
    EXPECT_EQ(prims_[1]->activeEdges, 0);
}

TEST_F(ScanFrameTest, AFailingDrawEndsTheFrameAndGivesEverythingBack) {
    rect(2, 2, 10, 8, 50, 0);
    rect(6, 4, 14, 6, 20, 1);
    desc_->drawVisible = [](Renderer*, OutputDesc*, Span*, int32_t, int32_t) -> ZvStatus {
        return 7 | TERMINATE;
    };
    EXPECT_EQ(aascan(renderer_), 7 | TERMINATE);
    // The frame-end callback still runs, exactly once, when drawing fails.
    EXPECT_EQ(sfix::log().frameEnds, 1);
    EXPECT_EQ(sfix::inUse(skeleton_->spanPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->trackerPool), 0);
    // Edges of the rectangle that was never scanned must go back to their pools too.
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->penPool), 0);
    EXPECT_EQ(prims_[0]->activeEdges, 0);
    EXPECT_EQ(prims_[1]->activeEdges, 0);
}

} // namespace
