// The ambient, infinite and directed lights on their own: colours, needs,
// directions, attenuation by shadow colours, kept colours, and the light
// texts the scene's lights write.
#include <gtest/gtest.h>

#include <cmath>

#include "ShadeKit.h"
#include "renderer/system/ZbMatrix.h"

namespace {

// Colours take four floats a sample and directions three, with room for 32 samples, the largest
// batch these tests shade. GoogleTest builds a new fixture object for each test, so both buffers
// start at zero and a value left by one test cannot satisfy another.
class LightsTest : public ProcFixture {
  protected:
    float colors_[32][4] = {};
    float dirs_[32][3] = {};
};

TEST_F(LightsTest, AmbientGivesItsColourAndNoDirection) {
    HeldProc ambient(globals(), "ambient color=0.2,0.2,0.2");
    ASSERT_EQ(ambient.status(), 0);
    EXPECT_EQ(ambient->needs, 0x100);
    EXPECT_EQ(ambient->outType, 0);
    ASSERT_EQ(ambient.shade(nullptr, colors_, 32), 0);
    // The text names three components, so the fourth is expected to come out as 1. Checking sample
    // 31, the last of the 32, shows that the one colour is spread over the whole batch.
    const float expected[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(colors_[31][c], expected[c]);
    EXPECT_EQ(ambient->ops.lightDir(ambient.get(), nullptr, dirs_, 32), LIGHT_HAS_NO_DIRECTION);
}

TEST_F(LightsTest, NeedsFollowTheShadowFlags) {
    struct Case {
        const char* text;
        int32_t needs;
    };
    // 34 is 32 + 2, and 32 alone must give the same needs as 34. Bit 32 therefore asks for
    // everything bit 2 does, plus 0x1000000. Without flags the infinite light needs nothing of the
    // batch, while the directed one still asks for 0x1000 and 0x200.
    const Case cases[] = {
        {"infinite", 0},
        {"infinite flags=2", 0x1000 | 0x2000 | 0x200},
        {"infinite flags=34", 0x1000 | 0x2000 | 0x200 | 0x1000000},
        {"infinite flags=32", 0x1000 | 0x2000 | 0x200 | 0x1000000},
        {"directed", 0x1000 | 0x200},
    };
    for (const Case& c : cases) {
        HeldProc light(globals(), c.text);
        ASSERT_EQ(light.status(), 0) << c.text;
        EXPECT_EQ(light->needs, c.needs) << c.text;
    }
}

TEST_F(LightsTest, InfiniteShinesAlongItsNormalisedDirectionInCameraSpace) {
    HeldProc infinite(globals(), "infinite direction=2,0,0 color=0.5,0.25,1,1");
    ASSERT_EQ(infinite.prepare(), 0);
    // A quarter turn about z takes directions from x to y.
    float turn[16];
    matIdentity(turn);
    // Elements 0 to 2 are the image of x and elements 4 to 6 the image of y. The direction (2,0,0)
    // is normalised to (1,0,0) and then turned to (0,1,0), which is what the loop expects.
    turn[0] = 0;
    turn[1] = 1;
    turn[4] = -1;
    turn[5] = 0;
    // Preparing again has to start from the direction in the text. If the second round turned the
    // already turned vector, it would give (-1,0,0) instead of (0,1,0).
    for (int round = 0; round < 2; ++round) { // a second list build ends the same
        ASSERT_EQ(infinite.prepare(), 0);
        ASSERT_EQ(infinite->ops.toCamera(infinite.get(), turn, turn), 0);
        ASSERT_EQ(infinite->ops.lightDir(infinite.get(), nullptr, dirs_, 32), 0);
        EXPECT_NEAR(dirs_[7][0], 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(dirs_[7][1], 1.0f);
    }
    ASSERT_EQ(infinite.shade(nullptr, colors_, 32), 0);
    EXPECT_FLOAT_EQ(colors_[3][1], 0.25f);

    // A direction of length zero cannot be normalised, so prepare has to refuse it with a status
    // of its own.
    HeldProc zero(globals(), "infinite direction=0,0,0");
    EXPECT_EQ(zero.prepare(), INVALID_VECTOR);
}

TEST_F(LightsTest, OpaqueShadowsBlackenAndPartialOnesScale) {
    struct Case {
        const char* text;
        ShadowColorItem item;
        float expected[4];
    };
    // The expected colour is light * shadow colour * (1 - alpha)^count: 0.5 * 0.5^2 = 0.125, and a
    // count of -2 gives the directed light the same result as 2 gives the infinite one. With alpha
    // 0 the count has no effect, so 0.5 stays 0.5 at count 3. With alpha 1 the colour is black;
    // the infinite light then keeps its own alpha of 0.5, while the directed one drops to 0.
    const Case cases[] = {
        {"infinite color=1,1,1,0.5", {{0.3f, 0.3f, 0.3f, 1.0f}, 1}, {0, 0, 0, 0.5f}},
        {"directed color=1,1,1,0.5", {{0.3f, 0.3f, 0.3f, 1.0f}, 1}, {0, 0, 0, 0}},
        {"infinite", {{0.5f, 0.5f, 0.5f, 0.5f}, 2}, {0.125f, 0.125f, 0.125f, 1}},
        {"directed", {{0.5f, 0.5f, 0.5f, 0.5f}, -2}, {0.125f, 0.125f, 0.125f, 1}},
        {"infinite", {{1, 0.5f, 0, 0}, 3}, {1, 0.5f, 0, 1}},
    };
    for (const Case& c : cases) {
        HeldProc light(globals(), c.text);
        ASSERT_EQ(light.prepare(), 0) << c.text;
        Batch batch(0x1000);
        ASSERT_EQ(light->ops.attenuate(light.get(), &c.item), 0);
        ASSERT_EQ(light->ops.lightDir(light.get(), batch.get(), dirs_, 1), 0);
        ASSERT_EQ(light.shade(batch.get(), colors_, 1), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(colors_[0][k], c.expected[k]) << c.text << " component " << k;
        // Attenuation stays in the light until it is reset. After resetColor the same batch must
        // shade with the full colour again, so that one sample's shadow does not carry over to the
        // next.
        ASSERT_EQ(light->ops.resetColor(light.get()), 0);
        ASSERT_EQ(light.shade(batch.get(), colors_, 1), 0);
        EXPECT_FLOAT_EQ(colors_[0][0], 1.0f) << c.text;
    }
}

TEST_F(LightsTest, InfiniteKeepsAndGivesBackAColour) {
    HeldProc infinite(globals(), "infinite");
    const float kept[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_EQ(infinite->ops.saveColor(infinite.get(), nullptr, kept), 0);
    float back[4] = {};
    ASSERT_EQ(infinite->ops.restoreColor(infinite.get(), nullptr, back), 0);
    // The last component is the one checked: a copy that stopped after three would leave the 0
    // that back started with.
    EXPECT_FLOAT_EQ(back[3], 0.4f);
}

TEST_F(LightsTest, DirectedWithoutATableLightsEverySampleAndFallsOff) {
    HeldProc directed(globals(), "directed position=0,0,0 color=1,1,1,1 falloff=0,0.5,0");
    ASSERT_EQ(directed.prepare(), 0);
    Batch batch(0x1000);
    Batch::fill3(batch->positions, 2, 0, 0, 4);
    // Sample 1 moves to z = 1 while sample 0 stays at z = 4. With a linear falloff of 0.5 that
    // gives 1 / (0.5 * 4) = 0.5 for the first, and 1 / 0.5 = 2 for the second, which is capped at
    // 1.
    batch->positions[3 + 2] = 1.0f;
    ASSERT_EQ(directed->ops.lightDir(directed.get(), batch.get(), dirs_, 2), 0);
    EXPECT_FLOAT_EQ(dirs_[0][2], -1.0f);
    ASSERT_EQ(directed.shade(batch.get(), colors_, 2), 0);
    EXPECT_FLOAT_EQ(colors_[0][0], 0.5f);
    EXPECT_FLOAT_EQ(colors_[1][0], 1.0f);
}

TEST_F(LightsTest, TheLightTextsOfTheSceneParseWithEveryValueInPlace) {
    HeldProc ambient(globals(), "ambient color=0.100,0.200,0.300 flags=4");
    int16_t flags = 0;
    ASSERT_EQ(ambient->ops.query(ambient.get(), &flags), 0);
    EXPECT_EQ(flags, 4);
    ASSERT_EQ(ambient.shade(nullptr, colors_, 1), 0);
    EXPECT_FLOAT_EQ(colors_[0][2], 0.3f);

    HeldProc infinite(globals(), "infinite direction=1.000,-2.000,0.500 color=0.250,0.500,0.750 "
                                 "flags=34 sMapName=/tmp/qloAB12 xRes=300 yRes=200 "
                                 "resFactor=3.000 noise=0.200 numSamples=10");
    ASSERT_EQ(infinite.status(), 0);
    const float* direction =
        paramAddr<float>(infinite.get(), findParam(infinite.get(), "direction"));
    EXPECT_FLOAT_EQ(direction[1], -2.0f);
    EXPECT_STREQ(paramValue<char*>(infinite.get(), findParam(infinite.get(), "sMapName")),
                 "/tmp/qloAB12");
    EXPECT_EQ(paramValue<int32_t>(infinite.get(), findParam(infinite.get(), "xRes")), 300);
    EXPECT_EQ(paramValue<int32_t>(infinite.get(), findParam(infinite.get(), "yRes")), 200);
    EXPECT_EQ(paramValue<int32_t>(infinite.get(), findParam(infinite.get(), "numSamples")), 10);
    EXPECT_FLOAT_EQ(paramFloat(infinite.get(), findParam(infinite.get(), "noise")), 0.2f);
    EXPECT_FLOAT_EQ(paramFloat(infinite.get(), findParam(infinite.get(), "resFactor")), 3.0f);
    // The variable still holds the ambient light's 4, so reading 34 proves that this query wrote
    // it.
    ASSERT_EQ(infinite->ops.query(infinite.get(), &flags), 0);
    EXPECT_EQ(flags, 34);
    const float* color = paramAddr<float>(infinite.get(), findParam(infinite.get(), "color"));
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    // The text gives only three colour components; the fourth keeps its default of 1.
    EXPECT_FLOAT_EQ(color[3], 1.0f);

    HeldProc directed(globals(), "directed position=1.000,2.000,3.000 direction=0.000,0.000,1.000 "
                                 "color=1.000,0.500,0.250 flags=0");
    ASSERT_EQ(directed.status(), 0);
    EXPECT_FLOAT_EQ(paramAddr<float>(directed.get(), findParam(directed.get(), "position"))[2],
                    3.0f);
    EXPECT_FLOAT_EQ(paramAddr<float>(directed.get(), findParam(directed.get(), "direction"))[2],
                    1.0f);
    EXPECT_FLOAT_EQ(paramAddr<float>(directed.get(), findParam(directed.get(), "color"))[2], 0.25f);
    EXPECT_EQ(directed.prepare(), 0); // no table named: none used
}

} // namespace
