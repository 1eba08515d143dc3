// The solid textures: the random table and the lattice noise, the ring
// profile of wood, marble's turbulence, granite's mosaic and mean.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ShadeKit.h"
#include "renderer/core/ViewBox.h"
#include "renderer/procs/SolidUtils.h"
#include "renderer/system/ZbMatrix.h"

namespace {

// Checks the solid textures in two ways: helper functions are called directly with hand-picked
// numbers, and whole procedures are built from a description, prepared and shaded over a batch of
// points. The shading tests keep one order: construct a HeldProc, prepare it, shade the batch,
// then read out_, which holds eight floats per sample. The fixture supplies the context and the
// globals, so a test that points the globals at its own data takes that data out again before it
// ends.
class SolidsTest : public ProcFixture {
  protected:
    // A batch whose solid points (the three-float attribute) run along x.
    void pointsAlongX(Batch& batch, float step) {
        for (int i = 0; i < 32; ++i) {
            batch->colors[3 * i] = step * float(i);
            batch->colors[3 * i + 1] = 0.0f;
            batch->colors[3 * i + 2] = 0.0f;
        }
    }
    float out_[32 * 8] = {};
};

TEST_F(SolidsTest, ASeedGivesOneTableAndTheContextWordIsKept) {
    float first[SOLID_TABLE_SIZE];
    float second[SOLID_TABLE_SIZE];
    context_->magic = 1234;
    // Two different starting words, 1234 and -5, show that the table depends on the seed alone and
    // that the call leaves the context's word as it found it.
    makeSolidTable(context_, 7, first);
    EXPECT_EQ(context_->magic, 1234);
    context_->magic = -5;
    makeSolidTable(context_, 7, second);
    EXPECT_EQ(context_->magic, -5);
    EXPECT_EQ(std::vector<float>(first, first + SOLID_TABLE_SIZE),
              std::vector<float>(second, second + SOLID_TABLE_SIZE));
    makeSolidTable(context_, 8, second);
    EXPECT_NE(std::vector<float>(first, first + SOLID_TABLE_SIZE),
              std::vector<float>(second, second + SOLID_TABLE_SIZE));
    for (float v : first) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST_F(SolidsTest, NoiseIsTheCornerValueOnTheLatticeAndEasesHalfWay) {
    float table[SOLID_TABLE_SIZE];
    makeSolidTable(context_, 3, table);
    EXPECT_FLOAT_EQ(solidNoise(table, 0, 0, 0), table[0]);
    // The corner at x = 1 hashes to trunc(0.618 x 173) = 106, masked to 66.
    EXPECT_FLOAT_EQ(solidNoise(table, 1, 0, 0), table[66]);
    // Half way between two corners both weigh one half, so the noise is the plain mean of the two
    // table entries.
    EXPECT_FLOAT_EQ(solidNoise(table, 0.5f, 0, 0), (table[0] + table[66]) / 2);
    // Far and odd coordinates stay inside the table.
    for (float v : {1e30f, -1e30f, -2.5f, std::nanf("")}) {
        const float n = solidNoise(table, v, v, v);
        // The comparisons are negated so that a NaN result passes too: each comparison with NaN is
        // false.
        EXPECT_TRUE(!(n < 0.0f) && !(n > 1.0f)) << v;
    }
}

TEST_F(SolidsTest, ARememberedCellGivesTheSameNoise) {
    float table[SOLID_TABLE_SIZE];
    makeSolidTable(context_, 5, table);
    // One memo serves all the points in turn, so each call meets the cell left by the call before
    // and the order of the list matters. The third point moves x from cell 0 to 1, the fourth
    // moves y to -1, and the sixth returns to the first cell.
    NoiseMemo memo;
    // Steps that stay in a cell, cross cells on one axis, and come back.
    const float points[][3] = {{0.1f, 0.2f, 0.3f},   {0.4f, 0.2f, 0.3f}, {1.1f, 0.2f, 0.3f},
                               {1.1f, -0.7f, 0.3f},  {0.2f, 0.2f, 5.5f}, {0.3f, 0.2f, 0.3f},
                               {-3.5f, 9.25f, -0.5f}};
    for (const auto& p : points)
        EXPECT_EQ(solidNoise(table, &memo, p[0], p[1], p[2]), solidNoise(table, p[0], p[1], p[2]))
            << p[0] << "," << p[1] << "," << p[2];
}

TEST_F(SolidsTest, WoodRingsFollowTheirProfile) {
    // The last argument is an exponent on the share: at 0.9 the plain share is one half, and 0.5
    // to the power 1.6 is about 0.330.
    EXPECT_NEAR(woodDarkShare(0.9f, 0.1375f, 1.6f), std::pow(0.5f, 1.6f), 1e-6f);
    EXPECT_EQ(woodDarkShare(0.1f, 0.1375f, 1.6f), 0.0f);
    EXPECT_EQ(woodDarkShare(0.8f, 0.1375f, 1.0f), 1.0f);
    EXPECT_EQ(woodDarkShare(0.97f, 0.1375f, 1.6f), 0.0f);

    HeldProc wood(globals(), "wood");
    ASSERT_EQ(wood.status(), 0);
    EXPECT_EQ(wood->needs, 0x20000 | 0x200);
    ASSERT_EQ(wood.prepare(), 0);
    Batch batch(0x20000);
    pointsAlongX(batch, 0.05f);
    ASSERT_EQ(wood.shade(batch.get(), out_, 32), 0);
    for (int i = 0; i < 32; ++i) {
        const float* o = out_ + 8 * i;
        // Between the light (0.8, 0.6, 0.2) and the dark (0.3, 0.2, 0) colour.
        EXPECT_GE(o[0], 0.3f - 1e-6f);
        EXPECT_LE(o[0], 0.8f + 1e-6f);
        EXPECT_FLOAT_EQ(o[4], o[0]);
    }
}

TEST_F(SolidsTest, MarbleWithoutTurbulenceIsPlainStripesAndTwentyActsAsTen) {
    HeldProc plain(globals(), "marble turbulence=0");
    ASSERT_EQ(plain.prepare(), 0);
    Batch batch(0x20000);
    pointsAlongX(batch, 0.1f);
    ASSERT_EQ(plain.shade(batch.get(), out_, 32), 0);
    // For sample 5, x is 0.5, its sine about 0.479, and that to the power 1.6 about 0.308.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out_[8 * i], std::pow(std::fabs(std::sin(0.1f * float(i))), 1.6f), 1e-5f) << i;

    HeldProc ten(globals(), "marble turbulence=10");
    HeldProc twenty(globals(), "marble turbulence=20");
    ASSERT_EQ(ten.prepare(), 0);
    ASSERT_EQ(twenty.prepare(), 0);
    float other[32 * 8];
    ASSERT_EQ(ten.shade(batch.get(), out_, 32), 0);
    ASSERT_EQ(twenty.shade(batch.get(), other, 32), 0);
    EXPECT_EQ(std::vector<float>(out_, out_ + 256), std::vector<float>(other, other + 256));
}

TEST_F(SolidsTest, GraniteAtSharpnessZeroIsTheMeanAlsoWithoutAmounts) {
    Batch batch(0x20000);
    pointsAlongX(batch, 0.37f);
    // The second text sets all four amounts to zero, where a mean weighted by the amounts would
    // divide zero by zero. Both texts must give 2.2 / 4 = 0.55.
    for (const char* text :
         {"granite sharpness=0", "granite sharpness=0 amount1=0 amount2=0 amount3=0 amount4=0"}) {
        HeldProc granite(globals(), text);
        ASSERT_EQ(granite.prepare(), 0);
        ASSERT_EQ(granite.shade(batch.get(), out_, 32), 0);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(out_[8 * i], (1.0f + 0.5f + 0.0f + 0.7f) / 4, 1e-5f) << text;
    }
    // The crisp mosaic picks one of the four colours at every sample.
    HeldProc crisp(globals(), "granite");
    ASSERT_EQ(crisp.prepare(), 0);
    ASSERT_EQ(crisp.shade(batch.get(), out_, 32), 0);
    for (int i = 0; i < 32; ++i) {
        const float v = out_[8 * i];
        // 1, 0.5 and 0 are exact as floats and can be compared directly; 0.7 is not, so it gets a
        // tolerance.
        EXPECT_TRUE(v == 1.0f || v == 0.5f || v == 0.0f || std::fabs(v - 0.7f) < 1e-6f) << v;
    }
}

TEST_F(SolidsTest, NeedsFollowThePointAndTheColoursAlpha) {
    struct Case {
        const char* text;
        int32_t needs;
    };
    // One colour with an alpha below 1 is enough to add 0x400, and useXYZ=1 swaps the solid
    // points' bit 0x20000 for the positions' bit 0x1000.
    const Case cases[] = {
        {"granite", 0x20000 | 0x200},
        {"granite color2=1,1,1,0.5", 0x20000 | 0x200 | 0x400},
        {"marble useXYZ=1", 0x1000 | 0x200},
        {"wood darkColor=0,0,0,0", 0x20000 | 0x200 | 0x400},
    };
    for (const Case& c : cases) {
        HeldProc proc(globals(), c.text);
        EXPECT_EQ(proc->needs, c.needs) << c.text;
        float colors[8];
        EXPECT_EQ(proc->ops.getColor(proc.get(), colors, 3), NO_INTRINSIC_COLOR);
    }
}

TEST_F(SolidsTest, WorldPointsAreMeasuredInImageSizes) {
    float toWorld[16];
    matIdentity(toWorld);
    toWorld[12] = 100.0f; // camera space lies 100 units left of the world
    ViewBox box{};
    box.hi[0] = 640.0f;
    box.hi[1] = 480.0f;
    box.hi[2] = 1000.0f;
    globals_.cameraToWorld = toWorld;
    globals_.viewBox = &box;
    HeldProc marble(globals(), "marble useXYZ=1 turbulence=0 offset=0.25,0,0");
    ASSERT_EQ(marble.prepare(), 0);
    Batch batch(0x1000);
    Batch::fill3(batch->positions, 1, 220.0f, 240.0f, 500.0f);
    ASSERT_EQ(marble.shade(batch.get(), out_, 1), 0);
    // x = (220 + 100) / 640 + 0.25 = 0.75.
    EXPECT_NEAR(out_[0], std::pow(std::sin(0.75f), 1.6f), 1e-5f);
    // Both pointers lead to locals of this test, while the globals belong to the fixture and live
    // on into its teardown.
    globals_.cameraToWorld = nullptr;
    globals_.viewBox = nullptr;
}

} // namespace
