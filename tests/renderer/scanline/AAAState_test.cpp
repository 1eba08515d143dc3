// The adaptive sampler of modes 6 to 8 on its own state: grid sizes and
// kernels, the coverage of intervals, partly covered and empty points,
// sample reuse under the contrast test, the sample-count palette, an edge
// filtered by the kernel, the row two blocks share, and the compositing
// into the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "renderer/core/OutputImage.h"
#include "renderer/scanline/AAAState.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

OutputSpec specOf(int16_t width, int16_t height, int16_t mode) {
    OutputSpec s{};
    s.width = width;
    s.height = height;
    s.outputMode = mode;
    return s;
}

// A state of W x H pixels in the mode, freed at the end.
class AAATest : public CountedMemoryTest {
  protected:
    void TearDown() override {
        aaaFree(&state_);
        CountedMemoryTest::TearDown();
    }
    void init(int16_t width, int16_t height, int16_t mode, int32_t flags = 0,
              float tolerance = 0.01f) {
        const OutputSpec s = specOf(width, height, mode);
        ASSERT_EQ(aaaInit(&state_, &s, flags, tolerance), 0);
        row_.assign(size_t(width) * 4, 0);
    }
    // Covers [x0, x1) of the current row with the colour.
    void cover(float x0, float x1, const std::array<float, 4>& color) {
        AAACoveredPoint points[256];
        const int32_t n = aaaCoverage(&state_, x0, x1, points, 256);
        for (int32_t i = 0; i < n; ++i)
            aaaAddPoint(&state_, points[i], color.data());
    }
    std::array<int, 4> pixel(int p) const {
        return {row_[4 * p], row_[4 * p + 1], row_[4 * p + 2], row_[4 * p + 3]};
    }

    AAAState state_{};
    std::vector<unsigned char> row_;
};

TEST_F(AAATest, OtherModesLeaveTheStateInactive) {
    for (int16_t mode : {1, 3, 5}) {
        const OutputSpec s = specOf(8, 8, mode);
        ASSERT_EQ(aaaInit(&state_, &s, 0, 0.01f), 0);
        EXPECT_EQ(state_.flags, 0) << mode;
        EXPECT_EQ(state_.colors[0], nullptr) << mode;
    }
}

TEST_F(AAATest, GridsAndKernelsOfTheThreeModes) {
    struct Case {
        int16_t mode;
        int32_t e;
        int32_t kernelSum;
    } const cases[] = {{6, 2, 10}, {7, 3, 24}, {8, 4, 35}};
    for (const Case& c : cases) {
        init(20, 10, c.mode);
        EXPECT_EQ(state_.step, c.e);
        EXPECT_EQ(state_.gridWidth, 20 * c.e + 1);
        EXPECT_EQ(state_.gridHeight, 10 * c.e + 1);
        int32_t sum = 0;
        for (int32_t i = 0; i <= c.e; ++i)
            for (int32_t j = 0; j <= c.e; ++j) {
                sum += aaaKernelWeight(c.e + 1, i, j);
                // Symmetric both ways.
                EXPECT_EQ(aaaKernelWeight(c.e + 1, i, j), aaaKernelWeight(c.e + 1, j, i));
                EXPECT_EQ(aaaKernelWeight(c.e + 1, i, j), aaaKernelWeight(c.e + 1, c.e - i, j));
            }
        EXPECT_EQ(sum, c.kernelSum) << c.mode;
        aaaFree(&state_);
    }
}

TEST_F(AAATest, CoverageOfIntervals) {
    init(8, 2, 6);
    struct Point {
        int32_t column;
        float sampleX;
        float coverage;
    };
    struct Case {
        const char* name;
        float x0, x1;
        std::vector<Point> points;
    } const cases[] = {
        {"whole cells", 2.0f, 5.0f, {{2, 2.5f, 1}, {3, 3.5f, 1}, {4, 4.5f, 1}}},
        {"partial ends past and before the centres",
         1.25f,
         3.75f,
         {{1, 1.5f, 0.75f}, {2, 2.5f, 1}, {3, 3.5f, 0.75f}}},
        {"partial ends short of the centres",
         1.75f,
         3.25f,
         {{1, 1.75f, 0.25f}, {2, 2.5f, 1}, {3, 3.25f, 0.25f}}},
        {"inside one cell over its centre", 4.25f, 4.75f, {{4, 4.5f, 0.5f}}},
        {"inside one cell, right half", 4.5f, 4.875f, {{4, 4.5f, 0.375f}}},
        {"inside one cell, left half: its middle", 4.125f, 4.375f, {{4, 4.25f, 0.25f}}},
        {"past the grid's right end", 15.5f, 40.0f, {{15, 15.5f, 0.5f}, {16, 16.5f, 1}}},
        {"empty", 3.0f, 3.0f, {}},
    };
    for (const Case& c : cases) {
        AAACoveredPoint got[64];
        const int32_t n = aaaCoverage(&state_, c.x0, c.x1, got, 64);
        ASSERT_EQ(size_t(n), c.points.size()) << c.name;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(got[i].column, c.points[size_t(i)].column) << c.name;
            EXPECT_FLOAT_EQ(got[i].sampleX, c.points[size_t(i)].sampleX) << c.name;
            EXPECT_FLOAT_EQ(got[i].coverage, c.points[size_t(i)].coverage) << c.name;
            EXPECT_GE(got[i].sampleX, c.x0) << c.name; // every sample inside its interval
            EXPECT_LE(got[i].sampleX, c.x1) << c.name;
        }
    }
}

TEST_F(AAATest, AHalfCoveredPointKeepsItsFullColourWithCoverageHalf) {
    init(4, 2, 6);
    cover(2.5f, 3.0f, {0.8f, 0.4f, 0.2f, 1.0f});
    aaaFlushLine(&state_, row_.data());
    EXPECT_FLOAT_EQ(state_.coverages[0][2], 0.5f);
    EXPECT_FLOAT_EQ(state_.colors[0][8], 0.8f);
    EXPECT_FLOAT_EQ(state_.colors[0][9], 0.4f);
    EXPECT_FLOAT_EQ(state_.colors[0][11], 1.0f);
}

// Rows of the first block of mode 6 (three sub-lines); the row then holds
// the first output row.
TEST_F(AAATest, PixelsOfEmptyPointsKeepTheRowsBytes) {
    init(4, 2, 6);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i)
            row_[size_t(4 * p + i)] = uint8_t(10 * p + i + 1);
    for (int line = 0; line < 3; ++line) {
        cover(0.0f, 3.0f, {1.0f, 1.0f, 1.0f, 1.0f}); // pixel 0 and point 2 of pixel 1
        aaaFlushLine(&state_, row_.data());
    }
    EXPECT_EQ(pixel(0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(2), (std::array<int, 4>{21, 22, 23, 24}));
    EXPECT_EQ(pixel(3), (std::array<int, 4>{31, 32, 33, 34}));
    // Pixel 1: its left border column is covered, a third of its points.
    const std::array<int, 4> p1 = pixel(1);
    EXPECT_GT(p1[0], 11);
    EXPECT_LT(p1[0], 255);
}

// A block's last sub-line is the next block's first; the next block's other
// rows start empty however far the last block's rows reached.
TEST_F(AAATest, OnlyTheSharedRowCarriesIntoTheNextBlock) {
    init(4, 2, 6);
    const std::array<float, 4> white = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const float end : {9.0f, 9.0f, 3.0f}) {
        cover(0.0f, end, white);
        aaaFlushLine(&state_, row_.data());
    }
    // The next block: one point in the last column, then nothing.
    std::fill(row_.begin(), row_.end(), uint8_t(9));
    cover(8.0f, 9.0f, white);
    aaaFlushLine(&state_, row_.data());
    aaaFlushLine(&state_, row_.data());
    EXPECT_GT(pixel(0)[0], 9); // the shared row's points
    EXPECT_EQ(pixel(2), (std::array<int, 4>{9, 9, 9, 9}));
    EXPECT_GT(pixel(3)[0], 9);
}

// A full neighbourhood of identical colours reuses the pixel's sample even
// at tolerance 0; any difference in it shades anew.
TEST_F(AAATest, ReuseNeedsALowContrastNeighbourhoodAndTheSameSurface) {
    init(4, 2, 6, 0, 0.0f);
    Proc* proc = reinterpret_cast<Proc*>(&state_); // only compared
    const float pair[8] = {0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0};
    // Row 0 wholly covered; row 1 up to column 3.
    cover(0.0f, 9.0f, {0.5f, 0.5f, 0.5f, 1.0f});
    aaaFlushLine(&state_, row_.data());
    cover(0.0f, 4.0f, {0.5f, 0.5f, 0.5f, 1.0f});
    aaaStoreSample(&state_, 3, proc, 7, pair);
    const PixelSampleRecord* reused = aaaReuseSample(&state_, 4, proc, 7, false);
    ASSERT_NE(reused, nullptr);
    EXPECT_FLOAT_EQ(reused->pair[0], 0.5f);
    EXPECT_EQ(aaaReuseSample(&state_, 4, proc, 8, false), nullptr);    // other id
    EXPECT_EQ(aaaReuseSample(&state_, 4, nullptr, 7, false), nullptr); // other proc
    EXPECT_EQ(aaaReuseSample(&state_, 6, proc, 7, false), nullptr);    // no left point
    state_.colors[0][4 * 5] = 0.51f;                                   // a difference
    EXPECT_EQ(aaaReuseSample(&state_, 4, proc, 7, false), nullptr);
    // Without the contrast test for surfaces that are not ray-traced.
    state_.flags |= AAA_NO_FLAT_CONTRAST;
    EXPECT_NE(aaaReuseSample(&state_, 4, proc, 7, false), nullptr);
    EXPECT_EQ(aaaReuseSample(&state_, 4, proc, 7, true), nullptr);
}

// The contrast test over the three points above a column and the one left
// of it: per red, green and blue, (max - min) / (max + min) against the
// tolerance. Alpha takes no part, a partly covered left point counts at full
// colour, a neighbourhood summing below 1e-5 has no contrast, and a missing
// neighbour fails the test.
TEST_F(AAATest, TheContrastTestTakesTheColourChannelsOfFourNeighbours) {
    using Color = std::array<float, 4>;
    const Color grey = {0.5f, 0.5f, 0.5f, 1.0f};
    const Color black = {0.0f, 0.0f, 0.0f, 1.0f};
    struct Case {
        const char* name;
        Color above[3];
        Color left;
        float leftCoverage;
        bool low;
    };
    const Case cases[] = {
        {"all equal", {grey, grey, grey}, grey, 1.0f, true},
        {"red differs above", {grey, {0.6f, 0.5f, 0.5f, 1.0f}, grey}, grey, 1.0f, false},
        {"green within tolerance", {grey, grey, {0.5f, 0.505f, 0.5f, 1.0f}}, grey, 1.0f, true},
        {"blue differs on the left", {grey, grey, grey}, {0.5f, 0.5f, 0.7f, 1.0f}, 1.0f, false},
        {"alpha differs only", {grey, {0.5f, 0.5f, 0.5f, 0.2f}, grey}, grey, 1.0f, true},
        {"partial left at full colour",
         {grey, grey, grey},
         {0.25f, 0.25f, 0.25f, 0.5f},
         0.5f,
         true},
        {"partial left brighter at full colour", {grey, grey, grey}, grey, 0.5f, false},
        {"too dark for contrast", {black, {4e-6f, 0.0f, 0.0f, 1.0f}, black}, black, 1.0f, true},
    };
    init(4, 2, 6, 0, 0.01f);
    state_.ring = 1;
    for (const Case& c : cases) {
        for (int j = 0; j < 3; ++j) {
            std::copy(c.above[j].begin(), c.above[j].end(), state_.colors[0] + 4 * (3 + j));
            state_.coverages[0][3 + j] = 1.0f;
        }
        std::copy(c.left.begin(), c.left.end(), state_.colors[1] + 4 * 3);
        state_.coverages[1][3] = c.leftCoverage;
        EXPECT_EQ(aaaLowContrast(&state_, 4), c.low) << c.name;
    }
    state_.coverages[0][5] = 0.0f; // no point above on the right
    EXPECT_FALSE(aaaLowContrast(&state_, 4));
}

TEST_F(AAATest, ASampleOnABorderColumnServesBothPixelsAndTheNextRow) {
    init(4, 2, 6);
    Proc* proc = reinterpret_cast<Proc*>(&state_);
    const float pair[8] = {1, 0, 0, 1, 0, 0, 0, 0};
    state_.ring = 2; // the block's last row
    aaaStoreSample(&state_, 2, proc, 1, pair);
    EXPECT_EQ(state_.records[0][0].count, 1);
    EXPECT_EQ(state_.records[0][1].count, 1);
    EXPECT_EQ(state_.records[1][0].count, 1);
    EXPECT_EQ(state_.records[1][1].count, 1);
    EXPECT_EQ(state_.records[0][2].count, 0);
}

TEST_F(AAATest, OptionFlag0x100ShowsThePaletteColourOfEachPixelsCount) {
    init(3, 2, 6, AAA_OPTION_SHOW_COUNTS);
    Proc* proc = reinterpret_cast<Proc*>(&state_);
    const float pair[8] = {};
    for (int i = 0; i < 9; ++i)
        aaaStoreSample(&state_, 5, proc, 1, pair); // pixel 2, nine samples
    aaaStoreSample(&state_, 1, proc, 1, pair);     // pixel 0, one
    for (int line = 0; line < 3; ++line) {
        cover(0.0f, 7.0f, {0.5f, 0.5f, 0.5f, 1.0f});
        aaaFlushLine(&state_, row_.data());
    }
    EXPECT_EQ(pixel(0), (std::array<int, 4>{0, 255, 0, 255}));     // 1: green
    EXPECT_EQ(pixel(1), (std::array<int, 4>{255, 0, 0, 255}));     // 0: red
    EXPECT_EQ(pixel(2), (std::array<int, 4>{255, 255, 255, 255})); // 6 and more: white
}

// White up to x = 10.5 pixels on every row of mode 7: pixel 10's colour is
// the kernel's weights of its covered columns over the weights of all its
// non-empty ones, and its coverage the covered area over (e + 1)^2.
TEST_F(AAATest, AVerticalEdgeGivesTheValueTheKernelPredicts) {
    init(16, 2, 7);
    const int32_t e = 3;
    const float edge = 10.5f * float(e);
    for (int line = 0; line <= e; ++line) {
        cover(0.0f, edge, {1.0f, 1.0f, 1.0f, 1.0f});
        aaaFlushLine(&state_, row_.data());
    }
    // Columns 30 to 33 of pixel 10: 30 to 31 whole, 32 half (31.5 to 32
    // is empty: the edge lies at 31.5, so point 31 is half covered).
    float covered = 0.0f, weights = 0.0f, area = 0.0f;
    for (int32_t i = 0; i <= e; ++i)
        for (int32_t j = 0; j <= e; ++j) {
            const float left = float(e * 10 + j);
            const float c = std::fmin(1.0f, std::fmax(0.0f, edge - left));
            if (c <= 0.0f) continue;
            covered += float(aaaKernelWeight(e + 1, i, j));
            weights += float(aaaKernelWeight(e + 1, i, j));
            area += c;
        }
    const float colour = covered / weights; // 1: each used point is full white
    const float v = area / float((e + 1) * (e + 1));
    const auto expected = static_cast<int>((colour * 255.0f) * v);
    EXPECT_EQ(pixel(10)[0], expected);
    EXPECT_EQ(pixel(9), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(11), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(AAAToBytes, CompositesThePremultipliedColourOnce) {
    struct Case {
        const char* name;
        std::array<float, 4> color;
        float coverage;
        std::array<unsigned char, 4> old;
        std::array<int, 4> expected;
    } const cases[] = {
        {"opaque and covered", {1, 0.5f, 0.25f, 1}, 1, {9, 9, 9, 9}, {255, 127, 63, 255}},
        {"half-transparent white over black",
         {0.5f, 0.5f, 0.5f, 0.5f},
         1,
         {0, 0, 0, 255},
         {127, 127, 127, 255}},
        {"half-transparent over an empty pixel",
         {0.5f, 0.5f, 0.5f, 0.5f},
         1,
         {0, 0, 0, 0},
         {127, 127, 127, 127}},
        {"opaque at half coverage", {1, 1, 1, 1}, 0.5f, {0, 0, 0, 0}, {127, 127, 127, 127}},
        {"nothing covered keeps the row", {0, 0, 0, 0}, 0, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {"channels saturate", {2, -1, 0.5f, 1}, 1, {0, 0, 0, 0}, {255, 0, 127, 255}},
    };
    for (const Case& c : cases) {
        std::array<unsigned char, 4> row = c.old;
        aaaToBytes(c.color.data(), &c.coverage, row.data(), 1);
        EXPECT_EQ((std::array<int, 4>{row[0], row[1], row[2], row[3]}), c.expected) << c.name;
    }
}

TEST_F(AAATest, AFailedAllocationKeepsNothing) {
    const OutputSpec s = specOf(8, 8, 8);
    for (int32_t n = 0; n < 16; ++n) {
        setAllocFailAfter(n);
        const ZvStatus status = aaaInit(&state_, &s, 0, 0.01f);
        setAllocFailAfter(-1);
        if (status == 0) break;
        EXPECT_EQ(status, NO_MEMORY);
        EXPECT_EQ(state_.colors[0], nullptr);
    }
}

} // namespace

namespace {

// Mode 6 over one pixel row: a frame is three sub-lines. A frame that
// covers nothing after a white one leaves the row alone: nothing of the
// last frame's rows carries over.
TEST_F(AAATest, EachFrameStartsOnAnEmptyGrid) {
    init(2, 1, 6);
    aaaStartFrame(&state_);
    for (int line = 0; line < 3; ++line) {
        cover(0.0f, 5.0f, {1.0f, 1.0f, 1.0f, 1.0f});
        aaaFlushLine(&state_, row_.data());
    }
    EXPECT_EQ(pixel(0), (std::array<int, 4>{255, 255, 255, 255}));
    std::fill(row_.begin(), row_.end(), uint8_t(9));
    aaaStartFrame(&state_);
    for (int line = 0; line < 3; ++line)
        aaaFlushLine(&state_, row_.data());
    EXPECT_EQ(pixel(0), (std::array<int, 4>{9, 9, 9, 9}));
    EXPECT_EQ(pixel(1), (std::array<int, 4>{9, 9, 9, 9}));
}

} // namespace
