// Polygon and line edges from hand-made projected vertices, the Y-sort list
// they wait in, their pools, and their way through a frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ScanFixture.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ErrorReport.h"

namespace {

// Fixture for edges on a raster of 16 by 10 lines in mode 1. Tests create edges through pen or
// newLEN and look them up with scheduled. The edges hold references to prim_, so a test that
// leaves edges in the list relies on TearDown to give them back.
class EdgeTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        ASSERT_TRUE(make(sfix::outSpec(16, 10, 1)));
        prim_ = sfix::newTestPrim();
        // The pool is picked by value count and has to match penTemplate_.n below: x, y, depth and
        // one attribute make 4.
        ASSERT_EQ(selectPENPool(skeleton_, 4), 0);
        penTemplate_.flags = PEN_NEW;
        penTemplate_.n = 4;
        penTemplate_.prim = prim_;
    }
    void TearDown() override {
        // Waiting edges still count as references to prim_, so the list is emptied before the
        // count is checked. The null tests cover a SetUp that stopped early.
        if (skeleton_ != nullptr && skeleton_->ySort != nullptr)
            emptyYSortList(skeleton_, skeleton_->ySort);
        if (prim_ != nullptr) {
            // The one reference left is the fixture's own, which releaseObject then drops.
            EXPECT_EQ(prim_->header.refCount, 1) << "every edge gave its reference back";
            EXPECT_EQ(prim_->activeEdges, 0);
            releaseObject(&prim_->header);
        }
        ScanTest::TearDown();
    }
    // The edges scheduled so far, top bucket first.
    std::vector<std::pair<int32_t, void*>> scheduled() const {
        // The payload pointers are borrowed from the list. They can be read until the list is
        // emptied or the edge is freed, so tests finish with them before calling emptyYSortList.
        std::vector<std::pair<int32_t, void*>> v;
        const YSortList* list = skeleton_->ySort;
        for (int32_t b = list->bucketCount - 1; b >= 0; --b)
            for (YSortElement* e = list->buckets[b].first; e != nullptr; e = e->next)
                v.emplace_back(b, e->payload);
        return v;
    }
    // Both ends get depth 100, so the depth step is 0 and just x, y and the attribute vary. The
    // status is returned instead of asserted because some tests expect an error.
    ZvStatus pen(float x0, float y0, float x1, float y1, float a0 = 0, float a1 = 0) {
        const float p[4] = {x0, y0, 100.0f, a0};
        const float q[4] = {x1, y1, 100.0f, a1};
        return newPEN(skeleton_, &penTemplate_, p, q);
    }
    Prim* prim_ = nullptr;
    PEN penTemplate_{};
};

// One in 16.16 fixed point, the format of edge coordinates and steps: 1.5 lines is 98304.
constexpr int32_t kFix = 65536;

// Both ends lie exactly on y = 5, which counts as success with nothing scheduled. A horizontal
// edge at 5.5 does make an edge, as the next test shows.
TEST_F(EdgeTest, HorizontalEdgeOnAScanLineMakesNoEdge) {
    EXPECT_EQ(pen(1, 5, 6, 5), 0);
    EXPECT_TRUE(scheduled().empty());
}

struct ShortCase {
    const char* name;
    float yTop, yBottom;
    int32_t flags; // beyond PEN_NEW
    int32_t bucket;
};

TEST_F(EdgeTest, EdgesWithinOneLineKeepTheirEndPoints) {
    // The bucket is the top y rounded up, minus one: 5.5 and 5.1 both round up to 6 and land in
    // bucket 5. The first two cases touch no scan line and carry PEN_ENDS as well; the third
    // crosses y = 5 and does not.
    const ShortCase cases[] = {
        {"horizontal between lines", 5.5f, 5.5f, PEN_END_POINTS | PEN_ENDS, 5},
        {"inside one line", 5.75f, 5.25f, PEN_END_POINTS | PEN_ENDS, 5},
        {"0.2 lines across a line", 5.1f, 4.9f, PEN_END_POINTS, 5},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(pen(1, c.yTop, 2, c.yBottom), 0);
        const auto edges = scheduled();
        // This has to stop the test on failure, since edges[0] is read next.
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0].first, c.bucket);
        const auto* e = static_cast<const PEN*>(edges[0].second);
        EXPECT_EQ(e->flags, PEN_NEW | c.flags);
        // For these short edges values holds the first end and second holds the other end, not a
        // step per line as in taller edges. The fixed-point conversion truncates, so 5.1 lines
        // becomes 334233.
        EXPECT_EQ(e->values[0], 1 * kFix);
        EXPECT_EQ(e->values[1], static_cast<int32_t>(c.yTop * kFix));
        EXPECT_EQ(e->second[0], 2 * kFix);
        EXPECT_EQ(e->second[1], static_cast<int32_t>(c.yBottom * kFix));
        // Empties the list so that the next case again finds exactly one edge.
        emptyYSortList(skeleton_, skeleton_->ySort);
    }
}

struct StepCase {
    const char* name;
    float attrTop, attrBottom; // over 4 lines
    int32_t attrStep;
    int32_t attrValue; // on the first line
};

TEST_F(EdgeTest, TallEdgesStartOnTheirFirstLineWithStepsPerLine) {
    // The top is at y = 8 and the bottom at y = 4. From 0 to 1000 over 4 lines is 250 per line,
    // and the first line, 7, lies one line below the top, so the value there is already 250. Equal
    // ends give step 0 and keep their 7.
    const StepCase cases[] = {
        {"small step", 0.0f, 1000.0f, 250 * kFix, 250 * kFix},
        {"equal ends", 7.0f, 7.0f, 0, 7 * kFix},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Given bottom first: the edge runs upwards in vertex order.
        ASSERT_EQ(pen(4, 4, 0, 8, c.attrBottom, c.attrTop), 0);
        const auto edges = scheduled();
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0].first, 7);
        const auto* e = static_cast<const PEN*>(edges[0].second);
        EXPECT_EQ(e->flags, PEN_NEW | PEN_UPWARDS);
        EXPECT_EQ(e->topY, 8 * kFix);
        EXPECT_EQ(e->bottomY, 4 * kFix);
        // x runs from 0 at y = 8 to 4 at y = 4, one pixel per line, so it is 1 after the first
        // line down.
        EXPECT_EQ(e->values[0], 1 * kFix) << "x on line 7";
        EXPECT_EQ(e->second[0], 1 * kFix);
        EXPECT_EQ(e->values[1], 7 * kFix);
        EXPECT_EQ(e->second[1], -kFix);
        EXPECT_EQ(e->second[2], 0) << "equal depths step 0";
        EXPECT_EQ(e->second[3], c.attrStep);
        EXPECT_EQ(e->values[3], c.attrValue);
        emptyYSortList(skeleton_, skeleton_->ySort);
    }
}

// 80000 does not fit the signed 16-bit whole part of a 16.16 number, whose largest whole value is
// 32767.
TEST_F(EdgeTest, AnAttributeStepAbove32767PerLineIsStoredAs0) {
    // Half a line tall: 40000 over half a line is 80000 per line.
    ASSERT_EQ(pen(1, 5.25f, 1, 4.75f, 20000.0f, -20000.0f), 0);
    const auto edges = scheduled();
    ASSERT_EQ(edges.size(), 1u);
    const auto* e = static_cast<const PEN*>(edges[0].second);
    // Half a line is tall enough for a stepped edge: PEN_END_POINTS is absent here, unlike the
    // edge 0.2 lines tall.
    EXPECT_EQ(e->flags, PEN_NEW);
    EXPECT_EQ(e->second[3], 0);
    // The first line, y = 5, is a quarter line below the top: 20000 - 0.25 * 80000 = 0. The start
    // value thus comes from the true slope, not from the stored 0.
    EXPECT_EQ(e->values[3], 0) << "the value still moves to the first line";
}

// A positive y goes to bucket (y - 1) >> 16, so a whole y belongs to the line below it: kFix gives
// 0 and kFix + 1 gives 1. y = 0 is taken into bucket 0 as well. With ten lines, bucket 9 is the
// last, and anything higher or negative is refused.
TEST_F(EdgeTest, BucketsRunFromTheBottomLineToTheTopEdge) {
    YSortElement element{};
    YSortList* list = skeleton_->ySort;
    const struct {
        int32_t y;
        ZvStatus status;
        int32_t bucket;
    } cases[] = {{0, 0, 0},
                 {1, 0, 0},
                 {kFix, 0, 0},
                 {kFix + 1, 0, 1},
                 {10 * kFix, 0, 9},
                 {10 * kFix + 1, BAD_BUCKET, -1},
                 {-1, BAD_BUCKET, -1},
                 {INT32_MIN, BAD_BUCKET, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // One element serves all cases because popBucket unlinks it again. The count of 1 in
        // buckets used more than once shows that popping also lowers the count.
        ASSERT_EQ(addToYSortList(list, &element, c.y), c.status);
        if (c.status != 0) continue;
        EXPECT_EQ(list->buckets[c.bucket].first, &element);
        EXPECT_EQ(list->buckets[c.bucket].count, 1);
        EXPECT_EQ(popBucket(list, c.bucket), &element);
    }
    // Once lowered, the limit shuts bucket 9, so the y = 10 that was accepted above is now
    // refused.
    lowerInsertionLimit(list);
    EXPECT_EQ(addToYSortList(list, &element, 10 * kFix), BAD_BUCKET) << "above the limit";
}

// A nonzero answer refuses to carry on, which turns a reported error into ERROR_CALLBACK_ABORT and
// TERMINATE in the returned status.
int32_t refuseAll(ZvStatus, void*) {
    return 1;
}

TEST_F(EdgeTest, AnEdgeAboveTheRasterIsReportedAndGivesEverythingBack) {
    // A top at y = 12 would need bucket 11 of a list that ends at 9. With no callback set, the
    // edge is dropped and the call still returns 0.
    EXPECT_EQ(pen(1, 12, 2, 8), 0) << "forgiven without an error callback";
    setErrorCallback(context_, refuseAll);
    EXPECT_EQ(pen(1, 12, 2, 8), RENDER_ERROR | BAD_BUCKET | ERROR_CALLBACK_ABORT | TERMINATE);
    EXPECT_TRUE(scheduled().empty());
    // The pools are checked after both calls, so neither the forgiven nor the aborted edge may
    // keep its list element or its PEN.
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->penPool), 0);
}

// The pool for n values sits at index n - 3, so 3 maps to slot 0 and 32 to slot 29. Counts outside
// that range have no slot and must be refused before indexing.
TEST_F(EdgeTest, PenPoolsExistForThreeToThirtyTwoValues) {
    const struct {
        int32_t n;
        ZvStatus status;
    } cases[] = {{2, BAD_NUM_VARS}, {3, 0}, {32, 0}, {33, BAD_NUM_VARS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(selectPENPool(skeleton_, c.n), c.status);
        if (c.status == 0) {
            EXPECT_EQ(skeleton_->penPool, skeleton_->penPools[c.n - 3]);
        }
    }
}

TEST_F(EdgeTest, TheLastEdgeOfAPrimitiveFreesItsScanDataUnderRayTracing) {
    // The same steps run without and with the ray tracing flag, so the flag alone decides whether
    // scan data is freed.
    for (int16_t flags : {int16_t{0}, RENDERER_FLAG_RAY_TRACE}) {
        SCOPED_TRACE(flags);
        sfix::scanDataFreed() = 0;
        skeleton_->flags = flags;
        prim_->flags = PRIM_PREPARED;
        ASSERT_EQ(pen(1, 8, 2, 4), 0);
        ASSERT_EQ(pen(6, 8, 5, 4), 0);
        const auto edges = scheduled();
        ASSERT_EQ(edges.size(), 2u);
        EXPECT_EQ(prim_->activeEdges, 2);
        // The edges leave the list first: their elements go with them.
        for (int32_t b = 0; b < skeleton_->ySort->bucketCount; ++b)
            while (popBucket(skeleton_->ySort, b) != nullptr) {
            }
        // Popping unlinks an edge without freeing it, so both PENs are still valid here. The first
        // call leaves one active edge and must free no scan data; the second takes the count to 0.
        freePEN(skeleton_, edges[0].second);
        EXPECT_EQ(sfix::scanDataFreed(), 0);
        freePEN(skeleton_, edges[1].second);
        EXPECT_EQ(sfix::scanDataFreed(), flags != 0 ? 1 : 0);
    }
}

TEST_F(EdgeTest, ATriangleFrameTracksItsEdgesAndReturnsThePools) {
    // recordLine stores the x of the trackers on each line, which is what the loop below compares.
    desc_->scanLine = sfix::recordLine;
    // Left edge x = 2 from y 2 to 6, hypotenuse x = 8 - y, and a bottom
    // edge on line 2 that makes no edge.
    ASSERT_EQ(pen(2, 2, 2, 6), 0);
    ASSERT_EQ(pen(2, 6, 6, 2), 0);
    ASSERT_EQ(pen(6, 2, 2, 2), 0);
    ASSERT_EQ(aascan(renderer_), 0);
    const auto& x = sfix::log().trackerX;
    ASSERT_EQ(x.size(), 10u);
    const std::vector<int32_t> none;
    for (int32_t l = 9; l >= 0; --l) {
        SCOPED_TRACE(l);
        const auto& at = x[static_cast<size_t>(9 - l)];
        if (l >= 6 || l < 2) {
            EXPECT_EQ(at, none);
        } else {
            EXPECT_EQ(at, (std::vector<int32_t>{2 * kFix, (8 - l) * kFix}));
        }
    }
    // A finished frame must leave no tracker, list element or PEN in use.
    EXPECT_EQ(sfix::inUse(skeleton_->trackerPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->penPool), 0);
}

TEST_F(EdgeTest, AFailedFrameReleasesWhatWaitsInTheList) {
    ASSERT_EQ(pen(2, 2, 2, 6), 0);
    ASSERT_EQ(pen(2, 6, 6, 2), 0);
    // This makes the frame fail with status 1, which aascan returns with TERMINATE added. The two
    // edges must still be taken out of the list and freed.
    sfix::log().startAnswer = 1;
    EXPECT_EQ(aascan(renderer_), 1 | TERMINATE);
    EXPECT_TRUE(scheduled().empty());
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
    EXPECT_EQ(sfix::inUse(skeleton_->penPool), 0);
    // 9 is the top bucket of ten lines, so the limit is back at its starting place even though the
    // frame failed.
    EXPECT_EQ(skeleton_->ySort->limit, 9) << "the next frame may schedule on every line";
}

// The ends are 0.2 lines apart, under the quarter line, so both get the mean y (5.1 + 4.9) / 2 = 5
// while keeping their own x. current takes the lower end q and previous the upper end p.
TEST_F(EdgeTest, LineEdgesShorterThanAQuarterLineSitOnTheirMeanY) {
    LEN lenTemplate{};
    lenTemplate.prim = prim_;
    const float p[3] = {3.0f, 5.1f, 10.0f};
    const float q[3] = {1.0f, 4.9f, 20.0f};
    ASSERT_EQ(newLEN(skeleton_, &lenTemplate, p, q), 0);
    const auto edges = scheduled();
    ASSERT_EQ(edges.size(), 1u);
    const auto* e = static_cast<const LEN*>(edges[0].second);
    EXPECT_EQ(e->flags, LEN_ENDS);
    EXPECT_EQ(e->current[0], 1 * kFix);
    EXPECT_EQ(e->previous[0], 3 * kFix);
    EXPECT_EQ(e->current[1], e->previous[1]);
    // Allows two fixed-point units for float rounding of 5.1 and 4.9.
    EXPECT_NEAR(e->current[1], 5 * kFix, 2);
}

TEST_F(EdgeTest, OutlinesInMode5GetFourLineEdgesPerEdgeOneLineApart) {
    // Three vertices of x, y and depth before projection, all at depth 1000, matching
    // floatsPerVertex = 3.
    const float vertices[9] = {0.0f, 0.0f, 1000.0f, 100.0f, 0.0f, 1000.0f, 0.0f, 100.0f, 1000.0f};
    PolyScanData data{};
    data.vertices = vertices;
    data.count = 3;
    data.floatsPerVertex = 3;
    data.layout = LAYOUT_OUTLINE;
    std::vector<int32_t> tops[2];
    for (int i = 0; i < 2; ++i) {
        // Just the mode changes. The raster keeps its size, so the tops of both passes can be
        // compared directly.
        desc_->outputMode = i == 0 ? 1 : 5;
        ASSERT_EQ(polyScanRender(renderer_, prim_, data), 0);
        // topY is copied out here because emptying the list gives the edges back to their pool.
        for (const auto& e : scheduled())
            tops[i].push_back(static_cast<const LEN*>(e.second)->topY);
        emptyYSortList(skeleton_, skeleton_->ySort);
    }
    ASSERT_EQ(tops[0].size(), 3u) << "the test triangle lies in view";
    // Each edge again one, two and three line steps lower.
    std::vector<int32_t> expected;
    // Three edges become twelve tops; a top at y = 6 would yield 6, 5, 4 and 3.
    for (int32_t top : tops[0])
        for (int32_t k = 0; k < 4; ++k)
            expected.push_back(top - k * kFix);
    // The copies of different edges interleave in the buckets, so both lists are sorted to compare
    // contents and not order.
    std::sort(expected.begin(), expected.end());
    std::sort(tops[1].begin(), tops[1].end());
    EXPECT_EQ(tops[1], expected);
}

// The tests below call polySLRender directly; this one ties it to the class entry through which
// polygons are rendered.
TEST(PolygonClass, ScanConvertsThroughTheScanlineModule) {
    EXPECT_EQ(builtInPrimClass(PRIM_POLYGON)->scanRender, &polySLRender);
}

TEST_F(EdgeTest, APolygonFrameMakesOneEdgePerSideInsideOrClipped) {
    float vertices[9] = {0.0f, 0.0f, 1000.0f, 100.0f, 50.0f, 1000.0f, 20.0f, 100.0f, 1000.0f};
    PolyFrame frame{};
    frame.vertices = vertices;
    frame.keptCount = 3;
    frame.derivedFloats = 3;
    // The two inside cases differ in PRIM_INSIDE_VIEW alone and must agree, as the triangle needs
    // no cutting. Culled polygons and those kept for rays succeed without making an edge.
    const struct {
        const char* name;
        int32_t state;
        int32_t primFlags;
        size_t edges;
        int32_t edgeFlags;
    } cases[] = {
        {"clipped", 0, 0, 3, 0},
        {"wholly inside", 0, PRIM_INSIDE_VIEW, 3, 0},
        {"back-facing", POLY_BACK_FACING, 0, 3, PEN_BACK_FACING},
        {"shadow face", 0, PRIM_SHADOW_FACE, 3, PEN_SHADOW_FACE},
        {"culled", POLY_CULLED, 0, 0, 0},
        {"kept for rays", POLY_KEPT_FOR_RAYS, 0, 0, 0},
    };
    prim_->frameData = &frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.state = c.state;
        prim_->flags = c.primFlags;
        ASSERT_EQ(polySLRender(renderer_, prim_, nullptr), 0);
        const auto edges = scheduled();
        EXPECT_EQ(edges.size(), c.edges);
        for (const auto& e : edges) {
            const auto* p = static_cast<const PEN*>(e.second);
            EXPECT_EQ(p->flags & (PEN_BACK_FACING | PEN_SHADOW_FACE), c.edgeFlags);
            // The value count follows the frame's derivedFloats, not the four values chosen in
            // SetUp.
            EXPECT_EQ(p->n, 3);
            EXPECT_EQ(p->prim, prim_);
        }
        emptyYSortList(skeleton_, skeleton_->ySort);
    }
    prim_->flags = 0;
    frame.state = 0;
    // Two values are below the smallest PEN pool, so selecting a pool fails. The result is 0
    // without a callback and an abort once refuseAll is set.
    frame.derivedFloats = 2;
    EXPECT_EQ(polySLRender(renderer_, prim_, nullptr), 0) << "BAD_NUM_VARS forgiven";
    setErrorCallback(context_, refuseAll);
    EXPECT_EQ(polySLRender(renderer_, prim_, nullptr),
              RENDER_ERROR | BAD_NUM_VARS | ERROR_CALLBACK_ABORT | TERMINATE);
    // frame lives on this function's stack, so the primitive must let go of it before TearDown
    // releases prim_.
    prim_->frameData = nullptr;
}

TEST_F(EdgeTest, TheDepthRendererGetsTheScreenDepthGradientsOfAClippedPolygon) {
    float vertices[9] = {0.0f, 0.0f, 1000.0f, 100.0f, 50.0f, 1200.0f, 20.0f, 100.0f, 900.0f};
    PolyFrame frame{};
    frame.vertices = vertices;
    frame.keptCount = 3;
    frame.derivedFloats = 3;
    // 99 is a marker that shows whether the gradients were written at all.
    frame.depthGradients[0] = frame.depthGradients[1] = 99.0f;
    prim_->frameData = &frame;
    renderer_->type = RENDERER_SCANLINE;
    ASSERT_EQ(polySLRender(renderer_, prim_, nullptr), 0);
    EXPECT_EQ(frame.depthGradients[0], 99.0f) << "only the depth renderer";
    emptyYSortList(skeleton_, skeleton_->ySort);
    renderer_->type = RENDERER_DEPTH;
    ASSERT_EQ(polySLRender(renderer_, prim_, nullptr), 0);
    emptyYSortList(skeleton_, skeleton_->ySort);
    prim_->frameData = nullptr;
    // The plane depth = a x + b y + c through the projected vertices.
    double p[3][3];
    for (int i = 0; i < 3; ++i) {
        // divideByW works in place, so it gets a copy and the vertices stay unprojected.
        float v[3] = {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
        divideByW(v, 0, renderer_->globals.viewBox);
        for (int k = 0; k < 3; ++k)
            p[i][k] = v[k];
    }
    const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
    const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
    // Two edge vectors from vertex 0 give two equations in a and b, solved by Cramer's rule. det
    // is twice the signed area of the projected triangle and is nonzero because the corners are
    // not on one line.
    const double det = ux * vy - vx * uy;
    const double a = (uz * vy - vz * uy) / det;
    const double b = (ux * vz - vx * uz) / det;
    // The gradients are stored negated and y first: slot 0 holds -b and slot 1 holds -a. The
    // tolerance grows with the size of the gradient.
    EXPECT_NEAR(frame.depthGradients[0], -b, 1e-3 * (1.0 + std::fabs(b)));
    EXPECT_NEAR(frame.depthGradients[1], -a, 1e-3 * (1.0 + std::fabs(a)));
}

} // namespace
