// Outline tracing up to the fitted outlines: the edge image, the region fill,
// the outline walk, the curve fit and the whole pass over small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "core/cQLOException.h"
#include "image/CurveFit.h"
#include "image/TraceImage.h"
#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {

using core_test::Catch;

// A picture drawn as a mask: 255 bright, 0 dark.
struct Picture {
    TraceImage mask;
    Picture(int w, int h) : mask(w, h) {}
    Picture& rect(int x0, int y0, int x1, int y1, uint8_t value = 255) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                mask.at(x, y) = value;
        return *this;
    }
    // An 8-bit grey pixmap of the mask, held in memory.
    std::unique_ptr<cPixmap> pixmap() const {
        auto p = std::make_unique<cPixmap>(1, mask.width, mask.height, 256);
        std::vector<uint8_t> row(static_cast<size_t>(p->GetBytesPerRow())); // padded rows
        for (int y = 0; y < mask.height; ++y) {
            std::copy_n(&mask.pixels[static_cast<size_t>(y * mask.width)], mask.width, row.begin());
            p->WriteRow(y, row.data());
        }
        return p;
    }
};

TraceParams params(uint32_t minimumSize = 3, int edgeThreshold = 0, int step = 0,
                   float tolerance = 2.0f) {
    TraceParams p{};
    p.greyThreshold = 128;
    p.minimumSize = minimumSize;
    p.edgeThreshold = edgeThreshold;
    p.samplingStep = step;
    p.fittingTolerance = tolerance;
    return p;
}

TracedOutlines trace(const Picture& picture, const TraceParams& p) {
    auto pixmap = picture.pixmap();
    return traceOutlineChains(*pixmap, p);
}

// A white 100 x 100 square on black, at columns and rows 10..109.
Picture square() {
    Picture p(120, 120);
    p.rect(10, 10, 109, 109);
    return p;
}

// The smallest distance from q to the chain's cubics, by dense sampling.
float distanceToChain(const OutlineChain& chain, const Vector3& q) {
    float best = INFINITY;
    for (size_t s = 0; s + 3 < chain.size(); s += 3)
        for (int i = 0; i <= 400; ++i) {
            const Vector3 c = bezierPoint(3, &chain[s], static_cast<float>(i) / 400.0f);
            best = std::fmin(best, std::hypot(c.x - q.x, c.y - q.y));
        }
    return best;
}

TEST(TraceEdges, BrightPixelsWithDarkNeighboursAreEdgesAndTheBorderIsZero) {
    Picture all(6, 5);
    all.rect(0, 0, 5, 4);
    const TraceImage bright = makeEdgeImage(all.mask, 0);
    for (uint8_t v : bright.pixels)
        EXPECT_EQ(v, kEdgeNone); // no dark pixel, and the border
    const TraceImage ring = makeEdgeImage(square().mask, 0);
    int edges = 0;
    for (uint8_t v : ring.pixels)
        edges += v == kEdgeUnvisited;
    EXPECT_EQ(edges, 396);
    EXPECT_EQ(ring.at(10, 10), kEdgeUnvisited);
    EXPECT_EQ(ring.at(11, 11), kEdgeNone);
    // A side pixel answers 765 and a corner 1275.
    struct Case {
        int threshold;
        int edges;
    };
    for (const Case c : {Case{764, 396}, Case{765, 4}, Case{1274, 4}, Case{1275, 0}}) {
        const TraceImage e = makeEdgeImage(square().mask, c.threshold);
        int n = 0;
        for (uint8_t v : e.pixels)
            n += v == kEdgeUnvisited;
        EXPECT_EQ(n, c.edges) << c.threshold;
    }
}

TEST(TraceFill, FillsTheFourConnectedRegionWhole) {
    TraceImage ring = makeEdgeImage(square().mask, 0);
    EXPECT_EQ(fillRegion(ring, 10, 10, kEdgeUnvisited, kEdgeFilled), 397);
    for (uint8_t v : ring.pixels)
        EXPECT_NE(v, kEdgeUnvisited);
    // Diagonal neighbours are not part of the region.
    TraceImage diagonal(4, 4);
    diagonal.at(1, 1) = diagonal.at(2, 2) = 255;
    EXPECT_EQ(fillRegion(diagonal, 1, 1, 255, 128), 2);
    EXPECT_EQ(diagonal.at(2, 2), 255);
    // A region on the last row: the span below it is never read.
    TraceImage bottom(3, 2);
    bottom.at(0, 1) = bottom.at(1, 1) = bottom.at(2, 1) = 255;
    EXPECT_EQ(fillRegion(bottom, 0, 1, 255, 128), 4);
}

// Teeth rising from a bar: the fill of its outline has a pending span for
// each tooth side at once, far more than a fixed stack of 500 would keep.
Picture comb(int teeth) {
    Picture p(teeth * 5 + 10, 30);
    p.rect(4, 20, teeth * 5 + 4, 25);
    for (int t = 0; t < teeth; ++t)
        p.rect(5 + 5 * t, 5, 7 + 5 * t, 19);
    return p;
}

TEST(TraceFill, ACombOfManyTeethIsFilledWholeAndTracesOnce) {
    const Picture teeth = comb(300);
    TraceImage edge = makeEdgeImage(teeth.mask, 0);
    int edges = 0;
    for (uint8_t v : edge.pixels)
        edges += v == kEdgeUnvisited;
    int x = 0;
    while (edge.at(x, 5) != kEdgeUnvisited)
        ++x;
    SpanStack spans;
    EXPECT_EQ(fillRegion(edge, x, 5, kEdgeUnvisited, kEdgeFilled, spans), edges + 1);
    for (uint8_t v : edge.pixels)
        ASSERT_NE(v, kEdgeUnvisited);
    EXPECT_GT(spans.capacity(), 500u); // the fixture really needs the room
    // One cubic is enough at this tolerance, so the one outline gives one contour.
    EXPECT_EQ(trace(teeth, params(3, 0, 0, 1e12f)).size(), 1u);
}

TEST(TraceWalk, EveryOutlinePixelIsAPointWithStepZero) {
    TraceImage ring = makeEdgeImage(square().mask, 0);
    fillRegion(ring, 10, 10, kEdgeUnvisited, kEdgeFilled);
    std::vector<Vector3> points(kMaxOutlinePoints);
    ASSERT_EQ(followOutline(ring, 10, 10, 0, kEdgeFilled, points.data()), 396);
    for (uint8_t v : ring.pixels)
        EXPECT_NE(v, kEdgeFilled); // every pixel walked
    EXPECT_EQ(points[0].x, 10.0f);
    EXPECT_EQ(points[0].y, 110.0f); // height - row: y grows upward
    EXPECT_EQ(points[1].x, 10.0f);  // down the left side first
    EXPECT_EQ(points[1].y, 109.0f);
    std::vector<float> u(396);
    chordParameters(points.data(), 396, u.data());
    for (int i = 0; i < 396; ++i)
        ASSERT_FLOAT_EQ(u[i], static_cast<float>(i) / 395.0f) << i;

    TraceImage again = makeEdgeImage(square().mask, 0);
    fillRegion(again, 10, 10, kEdgeUnvisited, kEdgeFilled);
    EXPECT_EQ(followOutline(again, 10, 10, 3, kEdgeFilled, points.data()), 99); // every 4th
}

TEST(TraceWalk, DeadEndsAndLonePixelsGiveNoPoints) {
    std::vector<Vector3> points(kMaxOutlinePoints);
    TraceImage lone(3, 3);
    lone.at(1, 1) = 128;
    EXPECT_EQ(followOutline(lone, 1, 1, 0, 128, points.data()), 0);
    TraceImage line(5, 3);
    line.at(1, 1) = line.at(2, 1) = line.at(3, 1) = 128;
    EXPECT_EQ(followOutline(line, 1, 1, 0, 128, points.data()), 0);
}

TEST(TraceFit, ShortRunsAndDegenerateTangents) {
    const Vector3 pts[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 4.0f, 0.0f)};
    float u[2] = {0.0f, 1.0f};
    for (float tolerance : {2.0f, 0.0f, -1.0f}) {
        OutlineFit fit;
        fitRun(pts, 2, unitOrZero(Vector3(1.0f, 0.0f, 0.0f)), Vector3(), tolerance, u, fit);
        ASSERT_EQ(fit.segments.size(), 1u) << tolerance; // no interior points: stored at once
        EXPECT_FALSE(fit.overflowed);
        const CubicSegment& c = fit.segments[0];
        EXPECT_EQ(c.p[0].x, 0.0f);
        EXPECT_EQ(c.p[3].y, 4.0f);
        for (const Vector3& p : c.p)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    const Vector3 zero = unitOrZero(Vector3());
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(TraceFit, BasisAndCurvePoints) {
    for (float u : {0.0f, 0.3f, 1.0f}) {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += bernstein(i, u);
        EXPECT_FLOAT_EQ(sum, 1.0f);
    }
    const Vector3 c[4] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 0.0f),
                          Vector3(3.0f, 2.0f, 0.0f), Vector3(4.0f, 0.0f, 0.0f)};
    const Vector3 mid = bezierPoint(3, c, 0.5f);
    EXPECT_FLOAT_EQ(mid.x, 2.0f);
    EXPECT_FLOAT_EQ(mid.y, 1.5f);
    // Newton's step finds the parameter of a point on the curve.
    const CubicSegment cubic{{c[0], c[1], c[2], c[3]}};
    EXPECT_NEAR(refineParameter(cubic, mid, 0.45f), 0.5f, 0.01f);
}

TEST(TraceOutlines, TheSquareIsOneClosedChainOnWholePixels) {
    const float tolerance = 2.0f;
    const TracedOutlines outlines = trace(square(), params(3, 0, 0, tolerance));
    ASSERT_EQ(outlines.size(), 1u);
    const OutlineChain& chain = outlines[0];
    ASSERT_GE(chain.size(), 4u);
    EXPECT_EQ(chain.size() % 3, 1u);
    EXPECT_EQ(chain[0].x, 10.0f);
    EXPECT_EQ(chain[0].y, 110.0f);
    for (size_t i = 0; i < chain.size(); i += 3) {
        EXPECT_EQ(chain[i].x, std::floor(chain[i].x)) << i;
        EXPECT_EQ(chain[i].y, std::floor(chain[i].y)) << i;
        EXPECT_GE(chain[i].y, 11.0f); // rows 10..109 of 120 are y 11..110
        EXPECT_LE(chain[i].y, 110.0f);
    }
    // Every outline pixel lies within the tolerance's root of the curves.
    TraceImage ring = makeEdgeImage(square().mask, 0);
    fillRegion(ring, 10, 10, kEdgeUnvisited, kEdgeFilled);
    std::vector<Vector3> points(kMaxOutlinePoints);
    const int m = followOutline(ring, 10, 10, 0, kEdgeFilled, points.data());
    for (int i = 0; i < m; ++i)
        EXPECT_LE(distanceToChain(chain, points[i]), std::sqrt(tolerance) + 0.01f) << i;
}

TEST(TraceOutlines, WhatGivesNoOutline) {
    struct Case {
        std::string name;
        Picture picture;
        TraceParams request;
    };
    Picture touching(40, 30);
    touching.rect(0, 5, 19, 24);
    Picture dots(20, 20);
    dots.rect(3, 3, 3, 3).rect(6, 6, 7, 6); // outlines of 1 and 2 points
    const Case cases[] = {
        {"nothing bright", Picture(30, 30), params()},
        {"corners alone", square(), params(3, 765)},
        {"below the minimum size", square(), params(398)},
        {"outline shorter than the minimum", square(), params(397)}, // 397 filled, 396 walked
        {"touching the border", touching, params()},
        {"tiny regions, minimum 0", dots, params(0)},
        {"fit needs over 300 segments", square(), params(3, 0, 0, 0.0f)},
        {"too small to have inner pixels", Picture(2, 9).rect(0, 0, 1, 8), params(0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(trace(c.picture, c.request).empty()) << c.name;
    // The square itself fills and traces at the other side of each limit.
    EXPECT_EQ(trace(square(), params(396)).size(), 1u);
    EXPECT_EQ(trace(square(), params(3, 764)).size(), 1u);
}

TEST(TraceOutlines, ToleranceZeroOrBelowSplitsIntoTwoPointRuns) {
    Picture small(10, 10);
    small.rect(2, 2, 5, 5); // an outline of 12 pixels
    for (float tolerance : {0.0f, -1.0f, NAN}) {
        const TracedOutlines outlines = trace(small, params(3, 0, 0, tolerance));
        ASSERT_EQ(outlines.size(), 1u) << tolerance;
        EXPECT_EQ(outlines[0].size(), 3u * 11u + 1u) << tolerance;
        for (const Vector3& p : outlines[0])
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << tolerance;
    }
}

TEST(TraceOutlines, AtMostThreeHundredContours) {
    Picture many(31 * 6 + 2, 10 * 6 + 2);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 31; ++col)
            many.rect(2 + 6 * col, 2 + 6 * row, 5 + 6 * col, 5 + 6 * row);
    EXPECT_EQ(trace(many, params()).size(), 300u);
}

TEST(TraceOutlines, TheRequestIsRequiredAndGroupsNeedTheGeometry) {
    auto pixmap = square().pixmap();
    EXPECT_NE(Catch<cQLOException>([&] { pixmap->TraceOutlines(nullptr); }), nullptr);
    // This test program links no geometry to make the group.
    const TraceParams p = params();
    EXPECT_NE(Catch<CNotSupportedException>([&] { pixmap->TraceOutlines(&p); }), nullptr);
}

} // namespace
