// Span extents, chunks, interpolation at the samples and the sub-sample
// filters, on hand-made spans and a shading context of 32 samples.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

// One pixel in 16.16 fixed point, also the coverage of a whole pixel.
constexpr int32_t kFix = 65536;

// The cast cuts off anything below 1/65536. The tests use multiples of 1/8, which convert exactly,
// so widths and positions can be compared for equality.
int32_t fix(double x) {
    return static_cast<int32_t>(x * kFix);
}

// Runs of every chunk of [x0, x1) with P samples per chunk.
std::vector<int32_t> chunkRuns(double x0, double x1, int32_t p, int32_t* widthSum) {
    // Walks the span chunk by chunk and checks that each one starts where the previous one ended.
    // It returns the samples per chunk, and the widths are summed so the caller can see that
    // nothing is lost or counted twice.
    const SpanExtent e = setSpanExtent(fix(x0), fix(x1));
    ChunkWalk walk(e, fix(x0), p);
    std::vector<int32_t> runs;
    *widthSum = 0;
    int32_t expectedX = fix(x0);
    while (walk.next()) {
        EXPECT_EQ(walk.x, expectedX);
        const SpanExtent& c = walk.chunk;
        // interior can be negative when there is no full pixel between the two ends, so it is
        // counted only when positive.
        runs.push_back(c.leading + (c.interior > 0 ? c.interior : 0) + c.trailing);
        *widthSum += c.width;
        expectedX += c.width;
    }
    return runs;
}

TEST(SpanExtentTest, IntervalsSplitIntoChunksOfAtMostPSamples) {
    struct Case {
        const char* name;
        double x0, x1;
        int32_t p;
        std::vector<int32_t> runs;
    };
    // The span from 0.5 to 100.5 has 99 whole pixels and a half one at each end, 101 samples in
    // all. That is 6 * 15 + 11 with chunks of 15, 14 * 7 + 3 with chunks of 7 and 3 * 32 + 5 with
    // chunks of 32.
    std::vector<int32_t> fifteen(6, 15);
    fifteen.push_back(11);
    std::vector<int32_t> seven(14, 7);
    seven.push_back(3);
    const Case cases[] = {
        {"inside one pixel", 3.25, 3.75, 32, {1}},
        {"100 pixels, P 32", 0.5, 100.5, 32, {32, 32, 32, 5}},
        {"100 pixels, P 15", 0.5, 100.5, 15, fifteen},
        {"100 pixels, P 7", 0.5, 100.5, 7, seven},
        {"exactly P samples", 0.5, 31.5, 32, {32}},
        {"two partial pixels", 4.5, 5.5, 32, {2}},
    };
    for (const Case& c : cases) {
        int32_t widths = 0;
        EXPECT_EQ(chunkRuns(c.x0, c.x1, c.p, &widths), c.runs) << c.name;
        EXPECT_EQ(widths, fix(c.x1) - fix(c.x0)) << c.name;
    }
}

TEST(SpanExtentTest, PartialPixelsAndTheirSamplePositions) {
    const SpanExtent inside = setSpanExtent(fix(3.25), fix(3.75));
    EXPECT_EQ(inside.chunks, 1);
    EXPECT_EQ(inside.trailing, 0);
    EXPECT_EQ(inside.leadCoverage, fix(0.5));
    EXPECT_EQ(inside.leadX, fix(3.5)); // neither end beyond the centre
    // Here the pixel centre 3.5 is outside the span, so the sample moves to the nearest end: the
    // left end when the span lies right of the centre, the right end when it lies left of it.
    EXPECT_EQ(setSpanExtent(fix(3.75), fix(3.875)).leadX, fix(3.75));
    EXPECT_EQ(setSpanExtent(fix(3.125), fix(3.25)).leadX, fix(3.25));

    // x1 on a pixel boundary ends the previous pixel, which it covers fully.
    const SpanExtent boundary = setSpanExtent(fix(2.5), fix(6.0));
    // Pixel 6 is not touched. Pixel 5 counts as the trailing pixel even though it is fully
    // covered, which leaves pixels 3 and 4 as the interior.
    EXPECT_EQ(boundary.last, 5);
    EXPECT_EQ(boundary.trailCoverage, kFix);
    EXPECT_EQ(boundary.trailX, fix(5.5));
    EXPECT_EQ(boundary.interior, 2);
    EXPECT_EQ(boundary.leadCoverage, fix(0.5));
    EXPECT_EQ(boundary.leadX, fix(2.5));
    EXPECT_EQ(boundary.firstCentreX, fix(3.5));
}

// Holds a shading context with room for 32 samples, the largest chunk these tests use. SetUp
// asserts that it exists before sizing it, and TearDown frees it ahead of the base class.
class InterpTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ctx_ = newShdrContext(32);
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(sizeShdrContext(ctx_, 0x1C01000 | VAR_UV, 5), 0);
    }
    void TearDown() override {
        freeShdrContext(ctx_);
        CountedMemoryTest::TearDown();
    }
    // x from x0 to x1 with u and v along it, per-pixel rates.
    static Span line(double x0, double x1, float u0, float u1, int32_t layout) {
        // Values hold for the left end and deltas for a step of one pixel. Entry 0 is x itself
        // with a delta of 1, so the interpolated positions show directly where a sample was taken.
        // Entries 3 and 4 are u and v, and x1 must differ from x0 because u's rate is divided by
        // the width.
        Span s{};
        s.leftX = fix(x0);
        s.rightX = fix(x1);
        s.layout = layout;
        s.n = 5;
        const auto w = static_cast<float>(x1 - x0);
        s.values[0] = static_cast<float>(x0);
        s.deltas[0] = 1.0f;
        s.values[3] = u0;
        s.deltas[3] = (u1 - u0) / w;
        s.values[4] = 2.0f;
        s.deltas[4] = -0.03125f;
        return s;
    }
    ShdrContext* ctx_ = nullptr;
};

TEST_F(InterpTest, ForwardDifferencesEqualDirectInterpolation) {
    Span s = line(0.5, 30.5, 0.1f, 37.3f, LAYOUT_PER_PIXEL | VAR_POSITION | VAR_UV);
    // Moves the span to the first full pixel's centre. interpolatePixels starts from this current
    // state, and its 29 samples end at 29.5.
    setSpanX(&s, fix(1.5));
    EXPECT_EQ(interpolatePixels(&s, ctx_, 0, 29, 1), 29);
    for (int32_t i = 0; i < 29; ++i) {
        // A copy is placed at each position from scratch, so it carries none of the rounding that
        // repeated adding builds up.
        Span direct = s;
        setSpanX(&direct, fix(1.5 + i));
        EXPECT_NEAR(ctx_->uv[2 * i], direct.current[3], 1e-4f) << i;
        EXPECT_NEAR(ctx_->uv[2 * i + 1], direct.current[4], 1e-5f) << i;
        EXPECT_NEAR(ctx_->positions[3 * i], 1.5f + static_cast<float>(i), 1e-4f) << i;
    }
}

TEST_F(InterpTest, AChunkHasOneRunPerPixelOrOneSampleWithoutPerPixelShading) {
    ShadedRun runs[32];
    int32_t count = 0;
    Span s = line(2.25, 7.75, 0.0f, 1.0f, LAYOUT_PER_PIXEL | VAR_POSITION | VAR_UV);
    const SpanExtent e = setSpanExtent(s.leftX, s.rightX);
    interpolateChunk(ctx_, &s, e, runs, &count, 0, 1);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(ctx_->sampleCount, 6);
    // The span covers 0.75 of pixel 2, all of pixels 3 to 6 and 0.75 of pixel 7. Both partial
    // pixels contain their centre, so they too are sampled there.
    const int32_t widths[6] = {fix(0.75), kFix, kFix, kFix, kFix, fix(0.75)};
    const float xs[6] = {2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(runs[i].width, widths[i]) << i;
        EXPECT_FLOAT_EQ(ctx_->positions[3 * i], xs[i]) << i;
    }

    // Without LAYOUT_PER_PIXEL the whole chunk becomes a single run of 7.75 - 2.25 = 5.5 pixels,
    // shaded once.
    Span once = line(2.25, 7.75, 0.0f, 1.0f, VAR_POSITION | VAR_UV);
    interpolateChunk(ctx_, &once, e, runs, &count, 0, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(runs[0].width, fix(5.5));
    EXPECT_EQ(ctx_->sampleCount, 1);
}

TEST_F(InterpTest, EdgeSubsamplesSitByTheTableAndFilterToPixels) {
    // In the names, e is the covered width of the edge pixel: a lead starting at 3.75 covers 0.25
    // of pixel 3. The less is covered, the further the samples shift into the neighbouring pixel,
    // so for 3.875 they are at 4.0, 4.25 and 4.5.
    struct Case {
        const char* name;
        int32_t subsamples;
        double x0, x1;
        bool leading;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {"2, lead e < 0.5", 2, 3.75, 9.0, true, {4.0f, 4.0f}},
        {"2, lead e >= 0.5", 2, 3.25, 9.0, true, {3.5f, 4.0f}},
        {"3, lead e < 0.25", 3, 3.875, 9.0, true, {4.0f, 4.25f, 4.5f}},
        {"3, lead 0.25 <= e < 0.5", 3, 3.625, 9.0, true, {3.75f, 4.0f, 4.25f}},
        {"3, lead e >= 0.5", 3, 3.25, 9.0, true, {3.5f, 3.75f, 4.0f}},
        {"2, trail e < 0.5", 2, 0.0, 9.25, false, {9.0f, 9.0f}},
        {"2, trail e >= 0.5", 2, 0.0, 9.75, false, {9.0f, 9.5f}},
        {"3, trail e < 0.25", 3, 0.0, 9.125, false, {8.5f, 8.75f, 9.0f}},
        {"3, trail e >= 0.5", 3, 0.0, 9.75, false, {9.0f, 9.25f, 9.5f}},
    };
    for (const Case& c : cases) {
        Span s = line(c.x0, c.x1, 0.0f, 1.0f, LAYOUT_PER_PIXEL | VAR_POSITION | VAR_HITS);
        const SpanExtent e = setSpanExtent(s.leftX, s.rightX);
        // The sub-sample calls append their item to the context, so the count is reset for each
        // case.
        ctx_->itemCount = 0;
        // Returns the next free sample index. As the start is 0, that is also the number of
        // samples written.
        const int32_t end = c.leading ? leadingSubsamples(&s, ctx_, e, 0, c.subsamples)
                                      : trailingSubsamples(&s, ctx_, e, 0, c.subsamples);
        ASSERT_EQ(end, static_cast<int32_t>(c.xs.size())) << c.name;
        ASSERT_EQ(ctx_->itemCount, 1) << c.name;
        EXPECT_EQ(ctx_->items[0].kind, c.leading ? SHDR_ITEM_LEADING : SHDR_ITEM_TRAILING);
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_FLOAT_EQ(ctx_->positions[3 * i], c.xs[i]) << c.name << " sample " << i;
    }
}

TEST_F(InterpTest, SubsampledChunksFilterEachPixelFromItsSamples) {
    // Three pixels with 2 edge sub-samples: leading 2 samples, the left edge
    // of the interior, 2 per interior pixel, trailing 2.
    Span s = line(0.5, 3.5, 0.0f, 1.0f, LAYOUT_PER_PIXEL | VAR_POSITION | VAR_HITS);
    const SpanExtent e = setSpanExtent(s.leftX, s.rightX);
    ShadedRun runs[32] = {};
    int32_t count = 0;
    ctx_->itemCount = 0;
    interpolateChunk(ctx_, &s, e, runs, &count, 0, 2);
    ASSERT_EQ(count, 4);
    // Nine samples: 0 and 1 lead, 2 is the left edge of the interior, 3 to 6 belong to the two
    // interior pixels, and 7 and 8 trail.
    ASSERT_EQ(ctx_->sampleCount, 2 + 1 + 2 * 2 + 2);
    ASSERT_EQ(ctx_->itemCount, 4);
    // Sample k has red k.
    for (int32_t k = 0; k < ctx_->sampleCount; ++k)
        for (int c = 0; c < 8; ++c)
            ctx_->colorPairs[8 * k + c] = c == 0 ? static_cast<float>(k) : 0.0f;
    // With red equal to the sample number, each filtered value reveals which samples went in and
    // with what weight. The interior pixels take 2, 3, 4 and 4, 5, 6, sharing the sample on their
    // common border, and so come out as 3 and 5.
    filterSpans(runs, count, ctx_, 2);
    EXPECT_NEAR(runs[0].color[0], 0.66666f * 0 + 0.33333f * 1, 1e-5f);
    EXPECT_NEAR(runs[1].color[0], 0.25f * 2 + 0.5f * 3 + 0.25f * 4, 1e-5f);
    EXPECT_NEAR(runs[2].color[0], 0.25f * 4 + 0.5f * 5 + 0.25f * 6, 1e-5f);
    EXPECT_NEAR(runs[3].color[0], 0.33333f * 7 + 0.66666f * 8, 1e-5f);
}

} // namespace
