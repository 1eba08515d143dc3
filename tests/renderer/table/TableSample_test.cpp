// Samplers: the sampler choice, edge modes, mip levels, one-dimensional and
// cube-environment samplers, and batch samplers against one-sample ones.
#include <cmath>
#include <cstring>
#include <limits>

#include "TableTestSupport.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableSample.h"

namespace {

// Builds tables whose texels encode their own position or level, so an expected colour can be
// worked out by hand from the coordinates. The tables come from the base fixture, and each test
// releases what it gets.
class TableSampleTest : public TableTest {
  protected:
    // A 4 x 4 RGBA8 table: red is the column x 10, green the row x 10, alpha 255.
    Table* gridTable() {
        Table* table = memoryTable(TD_RGBA8, ORG_2D, {4, 4});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Rows are stored from row 0 on, and the samplers put row 0 at v = 1, so green
                // rises as v falls.
                unsigned char* t = table->data + (x + y * 4) * 4;
                t[0] = static_cast<unsigned char>(x * 10);
                t[1] = static_cast<unsigned char>(y * 10);
                t[2] = 0;
                t[3] = 255;
            }
        return table;
    }

    // Fills every level of a pyramid from a generator of (level, x, y, channel).
    template <typename Fill> void fillLevels(Table* table, Fill fill) {
        // Sizes and offsets come from the pyramid's own description, so the fill also holds for
        // levels that are not square.
        const MipInfo* mip = tableMipInfo(table);
        for (int32_t level = 0; level < mip->levelCount; ++level) {
            // The row step is the width of this level, not of the base; a wrong step would spill
            // into the neighbouring level.
            const MipLevel& l = mip->levels[level];
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x)
                    for (int c = 0; c < table->texelSize; ++c)
                        table->data[l.offset + (x + y * l.width) * table->texelSize + c] =
                            fill(level, x, y, c);
        }
    }
};

// Blue is left out because the grid holds zero there. The point flag picks the nearest-texel
// sampler over the bilinear one.
struct EdgeCase {
    const char* what;
    uint32_t flags;
    bool point;
    float u, v;
    float r, g, a;
};

TEST_F(TableSampleTest, EdgeModes) {
    const uint32_t rep = TBL_REPEAT;
    // The values follow x = 4u and y = 4(1 - v) with no half-texel shift. Repeat at u = -0.3 gives
    // x = -1.2, wrapped to 2.8, so red is 0.2 * 20 + 0.8 * 30 = 28. Mirroring reflects the column
    // index: u = 1.25 gives 5, and 7 - 5 = 2. In zero mode v = 0 gives y = 4, which is held at row
    // 3, while v = 1 counts as outside.
    const EdgeCase cases[] = {
        {"zero: u = 1 is outside", 0, false, 1.0f, 0.5f, 0, 0, 0},
        {"zero: v = 1 is outside", 0, false, 0.5f, 1.0f, 0, 0, 0},
        {"zero: negative u is outside", 0, false, -0.1f, 0.5f, 0, 0, 0},
        {"zero: v = 0 samples the bottom row", 0, false, 0.5f, 0.0f, 20, 30, 255},
        {"zero: v = -0 samples the bottom row", 0, false, 0.5f, -0.0f, 20, 30, 255},
        {"zero: u = -0 is inside", 0, false, -0.0f, 0.5f, 0, 20, 255},
        {"zero: blend between rows", 0, false, 0.25f, 0.875f, 10, 5, 255},
        {"zero: the last column has no neighbour", 0, false, 0.99f, 0.5f, 30, 20, 255},
        {"clamp: (1.5, 2) is texel (3, 0)", TBL_CLAMP, false, 1.5f, 2.0f, 30, 0, 255},
        {"clamp: (-1, -1) is texel (0, 3)", TBL_CLAMP, false, -1.0f, -1.0f, 0, 30, 255},
        {"repeat: u = -0.3 is column 2, 0.8 on", rep, false, -0.3f, 1.0f, 28, 0, 255},
        {"repeat: u = -0.25 is the colour of column 3", rep, false, -0.25f, 1.0f, 30, 0, 255},
        {"repeat point: u = -0.25 is column 3", rep, true, -0.25f, 1.0f, 30, 0, 255},
        {"repeat point: u = -1 is column 0", rep, true, -1.0f, 1.0f, 0, 0, 255},
        {"repeat point: u = -0.5 is column 2", rep, true, -0.5f, 1.0f, 20, 0, 255},
        {"repeat: u = 1.3 wraps", rep, false, 1.3f, 1.0f, 12, 0, 255},
        {"repeat: the last column blends with the first", rep, false, 0.9f, 1.0f, 12, 0, 255},
        {"repeat: v = 1.25 is row 3", rep, false, 0.0f, 1.25f, 0, 30, 255},
        {"mirror u = 1.25 is column 2", TBL_MIRROR_U, true, 1.25f, 1.0f, 20, 0, 255},
        {"mirror u = 1.25 bilinear", TBL_MIRROR_U, false, 1.25f, 1.0f, 20, 0, 255},
        {"mirror even copy keeps the last column", TBL_MIRROR_U, false, 0.875f, 1.0f, 30, 0, 255},
        {"mirror odd copy at its first column", TBL_MIRROR_U, true, 1.99f, 1.0f, 0, 0, 255},
        {"mirror v on an odd copy", TBL_MIRROR_V, true, 0.0f, 1.9f, 0, 30, 255},
        {"point: zero mode", 0, true, 0.6f, 0.3f, 20, 20, 255},
    };
    Table* table = gridTable();
    for (const EdgeCase& c : cases) {
        // The edge mode is read from the flags on each call, so one table serves all the cases
        // without choosing its sampler again.
        table->flags = c.flags;
        const float uv[2] = {c.u, c.v};
        // No expected value is negative, so a channel left unwritten fails the check.
        float out[4] = {-1, -1, -1, -1};
        const SampleProc sampler = c.point ? smplRGBA8Pt : s2DRGBA8Tbl;
        ASSERT_EQ(sampler(table, uv, nullptr, out), 0) << c.what;
        EXPECT_NEAR(out[0], c.r, 1e-4) << c.what;
        EXPECT_NEAR(out[1], c.g, 1e-4) << c.what;
        EXPECT_NEAR(out[3], c.a, 1e-4) << c.what;
    }
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableSampleTest, HugeAndInvalidCoordinatesStayInsideTheTable) {
    Table* table = gridTable();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const uint32_t flags : {0u, TBL_CLAMP, TBL_REPEAT, TBL_MIRROR_U | TBL_MIRROR_V}) {
        table->flags = flags;
        // These values do not fit a 32-bit integer once scaled, or are not numbers, so a plain
        // conversion to a texel index would be undefined.
        for (const float u : {1e30f, -1e30f, 3e9f, -3e9f, nan, inf, -inf}) {
            const float uv[2] = {u, u};
            float out[4];
            for (const SampleProc sampler : {smplRGBA8Pt, s2DRGBA8Tbl}) {
                ASSERT_EQ(sampler(table, uv, nullptr, out), 0);
                // The largest red in the grid is 30. Written as two comparisons, the check also
                // fails for NaN, and it accepts the zero given outside the table.
                EXPECT_TRUE(out[0] >= 0.0f && out[0] <= 30.0f) << u << " flags " << flags;
            }
        }
    }
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableSampleTest, OtherElementKindsOfTwoDimensionalTables) {
    Table* rgb = memoryTable(TD_RGB8, ORG_2D, {2, 1});
    const uint8_t texels[6] = {10, 20, 30, 50, 60, 70};
    std::memcpy(rgb->data, texels, 6);
    EXPECT_EQ(rgb->sample, s2DRGB8Tbl);
    // x = 0.25 * 2 = 0.5, halfway between the texels: red is (10 + 50) / 2 = 30 and blue (30 + 70)
    // / 2 = 50. The single row has no lower neighbour to blend with.
    const float uv[2] = {0.25f, 0.5f};
    float out[4];
    ASSERT_EQ(rgb->sample(rgb, uv, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[0], 30.0f);
    EXPECT_FLOAT_EQ(out[2], 50.0f);
    // The table stores no alpha, and the sampler supplies 255.
    EXPECT_FLOAT_EQ(out[3], 255.0f);
    ASSERT_EQ(smplRGB8Pt(rgb, uv, nullptr, out), 0);
    // The point sampler drops the fraction of x = 0.5 and takes the first texel unblended.
    EXPECT_FLOAT_EQ(out[0], 10.0f);

    Table* bump = memoryTable(TD_BUMP, ORG_2D, {2, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each texel is two floats, its own column and row, so a sampled pair reads directly
            // as a position.
            const float slopes[2] = {static_cast<float>(x), static_cast<float>(y)};
            std::memcpy(bump->data + (x + y * 2) * 8, slopes, 8);
        }
    EXPECT_EQ(bump->sample, s2DBumpTbl);
    // x = 0.25 * 2 and y = (1 - 0.75) * 2 are both 0.5, the middle of the four texels.
    const float quarter[2] = {0.25f, 0.75f};
    ASSERT_EQ(bump->sample(bump, quarter, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    ASSERT_EQ(smplBumpPt(bump, quarter, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_EQ(releaseTable(bump), 0);
    EXPECT_EQ(releaseTable(rgb), 0);
}

TEST_F(TableSampleTest, OneDimensionalSamplersHitBothEnds) {
    Table* ramp = memoryTable(TD_RGBA8, ORG_1D, {3});
    // All four channels get the same value, 0, 100 or 200, so alpha can be checked against the
    // same number as red.
    for (int i = 0; i < 3; ++i)
        std::memset(ramp->data + i * 4, i * 100, 4);
    EXPECT_EQ(ramp->sample, s1DRGBA8Tbl);
    struct Case {
        uint32_t flags;
        float u;
        float expected;
    };
    // In one dimension u spans width - 1 steps, so both ends are hit exactly: u = 1 gives 2 * 1 =
    // texel 2, and u = 0.25 gives 0.5, halfway from 0 to 100. With repeat, 1.25 and -0.75 both
    // come down to 0.25.
    for (const Case& c :
         {Case{0, 0.0f, 0}, Case{0, 1.0f, 200}, Case{0, 0.25f, 50}, Case{0, -0.1f, 0},
          Case{0, 1.1f, 0}, Case{TBL_REPEAT, 1.25f, 50}, Case{TBL_REPEAT, -0.75f, 50}}) {
        ramp->flags = c.flags;
        const float uv[2] = {c.u, 0.0f};
        float out[4] = {-1, -1, -1, -1};
        ASSERT_EQ(ramp->sample(ramp, uv, nullptr, out), 0);
        EXPECT_FLOAT_EQ(out[0], c.expected) << c.u;
        EXPECT_FLOAT_EQ(out[3], c.expected) << c.u;
    }
    // Outside [0, 1] a colour ramp gives zeros.
    ramp->flags = 0;
    const float outside[2] = {1.1f, 0.0f};
    float out[4];
    ASSERT_EQ(ramp->sample(ramp, outside, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[3], 0.0f);

    Table* rgb = memoryTable(TD_RGB8, ORG_1D, {2});
    EXPECT_EQ(rgb->sample, s1DRGB8Tbl);
    const float mid[2] = {0.5f, 0.0f};
    ASSERT_EQ(rgb->sample(rgb, mid, nullptr, out), 0);
    // Only alpha is checked, as this test never fills the colours of the table.
    EXPECT_FLOAT_EQ(out[3], 255.0f);

    Table* bytes = memoryTable(TD_BYTE, ORG_1D, {3});
    const uint8_t values[3] = {10, 20, 40};
    std::memcpy(bytes->data, values, 3);
    struct ByteCase {
        float u;
        uint8_t expected;
    };
    // Byte ramps hold the end values outside [0, 1] where colour ramps give zeros. Inside, u =
    // 0.75 gives 1.5, halfway between 20 and 40.
    for (const ByteCase& c : {ByteCase{0.75f, 30}, ByteCase{-1.0f, 10}, ByteCase{2.0f, 40},
                              ByteCase{1.0f, 40}, ByteCase{0.0f, 10}}) {
        const float uv[2] = {c.u, 0.0f};
        // The one-sample form writes a single byte here, not floats.
        uint8_t b = 0;
        ASSERT_EQ(bytes->sample(bytes, uv, nullptr, &b), 0);
        EXPECT_EQ(b, c.expected) << c.u;
    }
    bytes->flags = TBL_REPEAT;
    // The batch form takes one float per sample and delivers floats. It holds the ends even with
    // the repeat flag set: u = 2 gives 40, where a wrap to 0 would give 10.
    const float us[3] = {-1.0f, 0.75f, 2.0f};
    float batch[3];
    ASSERT_EQ(bytes->vectorSample(bytes, us, nullptr, batch, 3), 0);
    EXPECT_FLOAT_EQ(batch[0], 10.0f);
    EXPECT_FLOAT_EQ(batch[1], 30.0f);
    EXPECT_FLOAT_EQ(batch[2], 40.0f);
    EXPECT_EQ(releaseTable(bytes), 0);
    EXPECT_EQ(releaseTable(rgb), 0);
    EXPECT_EQ(releaseTable(ramp), 0);
}

TEST_F(TableSampleTest, CubeEnvironmentFacesSideBySide) {
    // Six faces of 2 x 2 texels stand side by side, so face f starts at column 2f.
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {12, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) {
            unsigned char* t = table->data + (x + y * 12) * 4;
            t[0] = static_cast<unsigned char>(x * 10);
            t[1] = static_cast<unsigned char>(y * 100);
            t[2] = 0;
            t[3] = 255;
        }
    table->flags |= TBL_CUBE_ENV;
    // The sampler was chosen when the table was made, before the flag was set, so it has to be
    // chosen again.
    ASSERT_EQ(setSample(table, SAMPLE_BILINEAR, nullptr), 0);
    EXPECT_EQ(table->sample, s2DCubeEnv);
    struct Case {
        int32_t face;
        float u, v;
        float r, g;
    };
    // Face 2 starts at column 4, and u = 0.25 adds 0.5, giving red 45. At u = 1.5 the column is
    // held at 5, the last of that face, so face 3 does not bleed in. Face numbers outside 0 to 5
    // give zeros with a success status.
    for (const Case& c :
         {Case{2, 0.25f, 1.0f, 45, 0}, Case{2, 1.5f, 1.0f, 50, 0}, Case{0, 0.0f, 0.25f, 0, 100},
          Case{5, 0.75f, 0.75f, 110, 50}, Case{7, 0.5f, 0.5f, 0, 0}, Case{-1, 0.5f, 0.5f, 0, 0}}) {
        const float uv[2] = {c.u, c.v};
        float out[4];
        // The third argument points to the face number here; the pyramid samplers take a level of
        // detail through the same pointer.
        ASSERT_EQ(table->sample(table, uv, &c.face, out), 0);
        EXPECT_NEAR(out[0], c.r, 1e-4) << "face " << c.face;
        EXPECT_NEAR(out[1], c.g, 1e-4) << "face " << c.face;
    }
    EXPECT_EQ(releaseTable(table), 0);
}

// The test compares this function's address to see that a caller's sampler is stored as given.
ZvStatus ownSampler(Table*, const float*, const void*, void* out) {
    static_cast<float*>(out)[0] = 7.0f;
    return 0;
}

TEST_F(TableSampleTest, SamplerChoice) {
    Table* grid = gridTable();
    // A caller's function goes with SAMPLE_PROC alone, and SAMPLE_PROC needs one; either mismatch
    // is refused.
    EXPECT_EQ(setSample(grid, SAMPLE_BILINEAR, ownSampler), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(setSample(grid, SAMPLE_PROC, nullptr), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(setSample(grid, SAMPLE_MIPMAP, nullptr), tableStatus(TABLE_NOT_MIPPED));
    EXPECT_EQ(setSample(grid, 4, nullptr), tableStatus(SAMPLETYPE_NOT_SUPPORTED));
    // The four refusals above left the sampler from table creation in place.
    EXPECT_EQ(grid->sample, s2DRGBA8Tbl);
    EXPECT_EQ(setSample(grid, SAMPLE_POINT, nullptr), 0);
    EXPECT_EQ(grid->sample, smplRGBA8Pt);
    EXPECT_EQ(grid->sampleType, SAMPLE_POINT);
    EXPECT_EQ(setSample(grid, SAMPLE_PROC, ownSampler), 0);
    EXPECT_EQ(grid->sampleType, SAMPLE_PROC);
    EXPECT_EQ(grid->sample, ownSampler);

    Table* ramp = memoryTable(TD_RGBA8, ORG_1D, {4});
    EXPECT_EQ(setSample(ramp, SAMPLE_POINT, nullptr), tableStatus(SAMPLETYPE_NOT_SUPPORTED))
        << "no point sampler in 1-D";
    Table* bytes2D = memoryTable(TD_BYTE, ORG_2D, {2, 2});
    // A table can be made for a kind that has no sampler; its pointer is then a placeholder, not
    // null.
    EXPECT_EQ(bytes2D->sample, sampleUnset);
    EXPECT_EQ(setSample(bytes2D, SAMPLE_BILINEAR, nullptr), tableStatus(SAMPLETYPE_NOT_SUPPORTED));

    Table* depth = memoryTable(TD_DEPTH, ORG_DEPTH, {2, 2});
    EXPECT_EQ(depth->sample, smplDepth);
    EXPECT_NE(depth->formatExtra, nullptr);
    const float uv[2] = {0.5f, 0.5f};
    float out[4];
    // Depth tables get a sampler of their own, but this call through it reports that sampling is
    // not supported.
    EXPECT_EQ(depth->sample(depth, uv, nullptr, out), tableStatus(SAMPLETYPE_NOT_SUPPORTED));

    Table* file = nullptr;
    ASSERT_EQ(newTable(&file, &context_, TABLE_IN_FILE), 0);
    EXPECT_EQ(setSample(file, SAMPLE_BILINEAR, nullptr), tableStatus(NEEDS_MEM_RESIDENT));
    // The pointer can be called even before the table is in memory, and it reports the same status
    // as the refused choice.
    EXPECT_EQ(file->sample(file, uv, nullptr, out), tableStatus(NEEDS_MEM_RESIDENT));

    Table* rgbPyramid = memoryTable(TD_RGB8, ORG_MIPMAP, {4, 4});
    EXPECT_EQ(rgbPyramid->sample, smplRGB8MM);
    // Three-byte pyramids share the batch sampler of the four-byte ones, while their one-sample
    // samplers differ.
    EXPECT_EQ(rgbPyramid->vectorSample, vsmplRGBA8MM);
    EXPECT_NE(rgbPyramid->flags & TBL_VECTOR, 0u);
    rgbPyramid->flags |= TBL_CUBE_ENV;
    // The cube flag overrides the requested mip sampler. It also clears the vector flag, so the
    // table no longer announces a batch form.
    EXPECT_EQ(setSample(rgbPyramid, SAMPLE_MIPMAP, nullptr), 0);
    EXPECT_EQ(rgbPyramid->sample, s2DRGB8CbEnv);
    EXPECT_EQ(rgbPyramid->flags & TBL_VECTOR, 0u);
    Table* bumpPyramid = memoryTable(TD_BUMP, ORG_MIPMAP, {4, 4});
    EXPECT_EQ(bumpPyramid->sample, smplBumpMM);
    EXPECT_EQ(bumpPyramid->vectorSample, vsmplBumpMM);

    for (Table* t : {grid, ramp, bytes2D, depth, file, rgbPyramid, bumpPyramid})
        EXPECT_EQ(releaseTable(t), 0);
}

TEST_F(TableTest, LogarithmAndRemainder) {
    struct Case {
        float x;
        float expected;
    };
    // Logarithms are exact at whole numbers and linear between them: 2.5 gives the midpoint of
    // log2(2) and log2(3), about 1.292, not the true 1.322. Inputs below 1 and NaN give 0, and
    // from 1024 up the result stays at 10.
    for (const Case& c :
         {Case{0.5f, 0}, Case{1.0f, 0}, Case{2.0f, 1}, Case{4.0f, 2},
          Case{3.0f, static_cast<float>(std::log2(3.0))},
          Case{2.5f, 1.0f + 0.5f * static_cast<float>(std::log2(1.5))}, Case{1024.0f, 10},
          Case{3000.0f, 10}, Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_NEAR(fltlog2(c.x), c.expected, 1e-6) << c.x;
    // Each row is value, modulus and remainder. The cases cover a value below its modulus, exact
    // multiples, zero and the largest 32-bit integer.
    const int32_t mods[][3] = {{7, 3, 1}, {2, 4, 2}, {100, 7, 2},
                               {8, 4, 0}, {0, 5, 0}, {2147483647, 3, 1}};
    for (const auto& m : mods)
        EXPECT_EQ(fastMod(m[0], m[1]), m[2]) << m[0] << " mod " << m[1];
    EXPECT_EQ(byteToFloat[0], 0.0f);
    // Bytes keep their range of 0 to 255 and are not scaled to 1.
    EXPECT_EQ(byteToFloat[200], 200.0f);
    EXPECT_EQ(byteToFloat[255], 255.0f);
}

TEST_F(TableSampleTest, MipLevelsFollowTheLevelOfDetail) {
    // Levels 64, 32, 16, 8, 4, 2, 1; every texel of level k has red 10 k.
    Table* pyramid = memoryTable(TD_RGBA8, ORG_MIPMAP, {64, 64});
    // With each level in one flat colour, the sample position has no effect, and red / 10 is the
    // blended level.
    fillLevels(pyramid, [](int level, int, int, int c) {
        return static_cast<unsigned char>(c == 0 ? level * 10 : 255);
    });
    const MipInfo* mip = tableMipInfo(pyramid);
    ASSERT_EQ(mip->levelCount, 7);
    struct Case {
        const char* what;
        float bias;
        bool hasLod;
        float lod;
        float level; // the level mipLevel answers, or -1 when not asked
        float red;
    };
    const float log3 = static_cast<float>(std::log2(3.0));
    // The lod is scaled by the base size before the logarithm: 1/16 * 64 = 4 gives level 2, and
    // 3/64 gives log2(3), about 1.585, so red is near 15.85. The bias is subtracted, so a bias of
    // 1 turns level 2 into 1. A huge lod answers 10, although the last level is 6 and the sampler
    // stops there.
    const Case cases[] = {
        {"lod 1/16 is level 2 alone", 0, true, 1.0f / 16, 2, 20},
        {"lod 3/64 blends levels 1 and 2", 0, true, 3.0f / 64, log3, 10 + 10 * (log3 - 1)},
        {"no lod is level 0", 0, false, 0, -1, 0},
        {"a tiny lod is level 0", 0, true, 1e-6f, 0, 0},
        {"a huge lod is the last level", 0, true, 1e6f, 10, 60},
        {"a bias of 1 moves one level up", 1.0f, true, 1.0f / 16, 1, 10},
        {"a bias below zero is held at level 0", 1.0f, true, 1.0f / 64, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(setTableBias(pyramid, c.bias), 0);
        // Without a lod there is nothing to pass to mipLevel, so that case checks the sampler
        // alone.
        if (c.level >= 0) {
            EXPECT_NEAR(mipLevel(mip, c.lod), c.level, 1e-5) << c.what;
        }
        const float uv[2] = {0.3f, 0.6f};
        float out[4];
        // A null pointer is how a caller says it has no level of detail.
        ASSERT_EQ(pyramid->sample(pyramid, uv, c.hasLod ? &c.lod : nullptr, out), 0);
        EXPECT_NEAR(out[0], c.red, 1e-3) << c.what;
        EXPECT_EQ(out[3], 255.0f) << c.what;
    }
    // The bias stays with the table, so it is cleared before the levels are computed directly.
    ASSERT_EQ(setTableBias(pyramid, 0.0f), 0);
    int32_t pairs[4];
    float fractions[2];
    const float lods[2] = {3.0f / 64, 1e6f};
    // Each sample gets two levels and the fraction between them, so its pair starts at 2k.
    mipLevels(mip, lods, pairs, fractions, 2);
    EXPECT_EQ(pairs[0], 1);
    EXPECT_EQ(pairs[1], 2);
    EXPECT_NEAR(fractions[0], log3 - 1, 1e-5);
    // Past the end both levels are the last one and the fraction is zero, so no level 7 is
    // touched.
    EXPECT_EQ(pairs[2], 6);
    EXPECT_EQ(pairs[3], 6);
    EXPECT_EQ(fractions[1], 0.0f);
    // A null list of lods puts the samples on level 0.
    mipLevels(mip, nullptr, pairs, fractions, 1);
    EXPECT_EQ(pairs[0], 0);
    EXPECT_EQ(pairs[1], 0);
    EXPECT_EQ(releaseTable(pyramid), 0);
}

TEST_F(TableSampleTest, BatchSamplersNeedRepeatingTables) {
    Table* pyramid = memoryTable(TD_RGBA8, ORG_MIPMAP, {4, 4});
    const float uv[2] = {0.5f, 0.5f};
    const float lod = 0.25f;
    float out[4];
    pyramid->flags |= TBL_CLAMP;
    // The batch sampler declines with 1 when the table does not repeat, so its caller has to check
    // the status before using the output.
    EXPECT_EQ(pyramid->vectorSample(pyramid, uv, &lod, out, 1), 1);
    // Clamp is cleared first, so the refusal below is due to the mirror flag alone.
    pyramid->flags = (pyramid->flags & ~TBL_CLAMP) | TBL_MIRROR_U;
    EXPECT_EQ(pyramid->vectorSample(pyramid, uv, &lod, out, 1), 1);
    Table* bump = memoryTable(TD_BUMP, ORG_MIPMAP, {4, 4});
    // No edge flag was added here: the default zero mode is declined as well.
    EXPECT_EQ(bump->vectorSample(bump, uv, &lod, out, 1), 1);
    EXPECT_EQ(releaseTable(bump), 0);
    EXPECT_EQ(releaseTable(pyramid), 0);
}

TEST_F(TableSampleTest, BatchSamplersEqualOneSampleSamplersOnRepeatingTables) {
    struct Kind {
        int32_t dataType;
        // Channels the sampler delivers, not those stored: three-byte texels come out with alpha
        // as a fourth.
        int channels;
    };
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // A fixed seed and wrapping unsigned arithmetic give the same texels and coordinates on
        // each run, so a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (const Kind kind : {Kind{TD_RGBA8, 4}, Kind{TD_RGB8, 4}, Kind{TD_BUMP, 2}}) {
        Table* pyramid = memoryTable(kind.dataType, ORG_MIPMAP, {16, 8});
        // Slopes are floats, and random bytes could form NaN or huge values that no tolerance
        // fits. They are therefore written as numbers from -9.9 to 9.9.
        if (kind.dataType == TD_BUMP) {
            const MipInfo* mip = tableMipInfo(pyramid);
            // The byte total covers all levels, so one loop fills the whole pyramid at 8 bytes a
            // texel.
            const int32_t texels = mip->totalBytes / 8;
            for (int32_t i = 0; i < texels; ++i) {
                const float slopes[2] = {static_cast<float>(next() % 100) / 10.0f,
                                         static_cast<float>(next() % 100) / -10.0f};
                std::memcpy(pyramid->data + i * 8, slopes, 8);
            }
        } else {
            fillLevels(pyramid, [&next](int, int, int, int) {
                return static_cast<unsigned char>(next() & 0xFF);
            });
        }
        // Without the repeat flag the batch sampler would decline, and there would be nothing to
        // compare.
        pyramid->flags |= TBL_REPEAT;
        float uv[2 * SAMPLE_BATCH_MAX];
        float lods[SAMPLE_BATCH_MAX];
        for (int k = 0; k < SAMPLE_BATCH_MAX; ++k) {
            // Coordinates run from -2 to just below 2, so they wrap on both sides of the table.
            uv[2 * k] = static_cast<float>(next() % 4000) / 1000.0f - 2.0f;
            uv[2 * k + 1] = static_cast<float>(next() % 4000) / 1000.0f - 2.0f;
            lods[k] = static_cast<float>(next() % 1000) / 2000.0f;
        }
        // Keeps sample 0 on level 0, where u = -0.25 is exactly -4 texels of 16. The wrap then
        // meets a negative coordinate with no fraction, a case random values may miss.
        lods[0] = 0.0f;
        uv[0] = -0.25f; // a whole texel left of the origin
        // Sized for four channels; slope tables fill only half of it.
        float batch[4 * SAMPLE_BATCH_MAX];
        ASSERT_EQ(pyramid->vectorSample(pyramid, uv, lods, batch, SAMPLE_BATCH_MAX), 0);
        for (int k = 0; k < SAMPLE_BATCH_MAX; ++k) {
            float one[4];
            ASSERT_EQ(pyramid->sample(pyramid, uv + 2 * k, &lods[k], one), 0);
            // Results are packed by the channel count, so the step between samples is 4 floats for
            // colours and 2 for slopes. The tolerance allows for the two forms rounding
            // differently.
            for (int c = 0; c < kind.channels; ++c)
                EXPECT_NEAR(batch[k * kind.channels + c], one[c], 2e-3)
                    << "type " << kind.dataType << " sample " << k << " channel " << c;
        }
        EXPECT_EQ(releaseTable(pyramid), 0);
    }
}

} // namespace
