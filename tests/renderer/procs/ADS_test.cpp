// The ADS surface: its defaults and highlight shape, the shading paths and
// their colours, transparency, self-illumination, the constant colour, the
// blends that fall away without links, and its colour protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ShadeKit.h"

namespace {

constexpr float kEps = 1e-5f;
const float kUp[3] = {0, 0, 1};

class AdsTest : public ProcFixture {
  protected:
    void TearDown() override {
        if (list_ != nullptr) releaseObject(&list_->header);
        ProcFixture::TearDown();
    }
    // An ambient light and one light straight along the normals; the second
    // directions make the given cosine with the light.
    void light(Batch& batch, float ambient, float direct, float cosine) {
        const float grey[4] = {ambient, ambient, ambient, 1};
        const float white[4] = {direct, direct, direct, 1};
        lights_ = {lightEntry(grey, nullptr), lightEntry(white, kUp)};
        batch.setLights(lights_);
        Batch::fill3(batch->normals, 32, 0, 0, 1);
        Batch::fill3(batch->reflections, 32, std::sqrt(1 - cosine * cosine), 0, cosine);
    }
    // The Proc of entry 0 of a list of texts (links resolve within it).
    Proc* fromList(std::vector<const char*> texts) {
        std::vector<char*> owned;
        for (const char* t : texts)
            owned.push_back(newProcDesc(t));
        list_ = makeProcList(owned.data(), int32_t(owned.size()), nullptr, 0);
        takeObject(&list_->header);
        int32_t needs = 0;
        Proc* proc = nullptr;
        EXPECT_EQ(getProcByIdx(list_, globals(), 0, 0, &needs, &proc), 0);
        return proc;
    }
    ProcList* list_ = nullptr;
    std::vector<LightEntry> lights_;
    float out_[32 * 8] = {};
};

TEST_F(AdsTest, DefaultsShadeRedWithAnEighthPowerHighlight) {
    HeldProc ads(globals(), "ADS");
    ASSERT_EQ(ads.status(), 0);
    EXPECT_EQ(ads->needs, 0x2000 | 0x200 | 0x800 | 0x4000);
    EXPECT_EQ(ads->outType, 34);
    ASSERT_EQ(ads.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    // Above the cut-off 0.001^(1/8) ~ 0.4217: w x g^8 with w = sin(0.16 pi).
    const float w = std::sin(0.16f * 3.14159265f);
    light(batch, 0.5f, 1.0f, 0.5f);
    ASSERT_EQ(ads.shade(batch.get(), out_, 32), 0);
    const float h = w * std::pow(0.5f, 8.0f);
    EXPECT_NEAR(out_[0], 1.0f * 1.0f + 0.5f * 1.0f + h, 1e-5f); // D + A x ambColor + S
    EXPECT_NEAR(out_[1], h, 1e-6f);
    EXPECT_FLOAT_EQ(out_[3], 1.0f);
    EXPECT_FLOAT_EQ(out_[4], 1.0f);  // diffColor as the second colour
    light(batch, 0.5f, 1.0f, 0.42f); // just below the cut-off
    ASSERT_EQ(ads.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[1], 0.0f);

    HeldProc dull(globals(), "ADS shininess=0.05");
    ASSERT_EQ(dull.prepare(), 0);
    light(batch, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(dull.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[1], 0.0f); // no highlight even head-on
}

TEST_F(AdsTest, TransparencyLightensTheSecondColour) {
    HeldProc glass(globals(), "ADS transparency=0.25 diffColor=0.2,0.4,0.6,1 shininess=0");
    EXPECT_NE(glass->needs & 0x400, 0);
    ASSERT_EQ(glass.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    light(batch, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(glass.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[3], 0.75f);
    EXPECT_NEAR(out_[4], 0.75f * 0.2f + 0.25f, kEps);
    EXPECT_NEAR(out_[6], 0.75f * 0.6f + 0.25f, kEps);
    EXPECT_NEAR(out_[1], 0.4f, kEps);

    HeldProc additive(globals(), "ADS transparency=-0.25");
    ASSERT_EQ(additive.prepare(), 0);
    ASSERT_EQ(additive.shade(batch.get(), out_, 1), 0);
    EXPECT_FLOAT_EQ(out_[3], -0.75f);
}

TEST_F(AdsTest, ALinkedTextureAtFullBlendReplacesBothColours) {
    Proc* ads = fromList({"ADS txtBlend=1 txtColor@1 shininess=0 ambColor=9,9,9,1 "
                          "diffColor=9,9,9,1",
                          "flat color=0,0.5,1,1"});
    ASSERT_NE(ads, nullptr);
    ASSERT_EQ(initShadTree(ads, nullptr, 0), 0);
    Batch batch(0x2000 | 0x4000);
    light(batch, 0.5f, 1.0f, 1.0f);
    ASSERT_EQ(executeLinks(ads->params, batch.get(), 4, 32), 0);
    ASSERT_EQ(ads->ops.shade(ads, batch.get(), out_, 32), 0);
    EXPECT_NEAR(out_[1], 1.5f * 0.5f, kEps); // (D + A) x the texture
    EXPECT_NEAR(out_[2], 1.5f, kEps);
    EXPECT_FLOAT_EQ(out_[5], 0.5f); // the texture as the second colour
}

TEST_F(AdsTest, SelfIlluminationIgnoresDirectedLights) {
    HeldProc glow(globals(), "ADS selfIllum=1 shininess=0 diffColor=0.5,0.25,0,1 "
                             "ambColor=1,1,1,1");
    ASSERT_EQ(glow.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    light(batch, 0.25f, 5.0f, 1.0f);
    ASSERT_EQ(glow.shade(batch.get(), out_, 32), 0);
    EXPECT_NEAR(out_[0], 0.5f + 0.25f, kEps);
    EXPECT_NEAR(out_[1], 0.25f + 0.25f, kEps);
}

TEST_F(AdsTest, TypeZeroIsAConstantColourThatReadsNoLights) {
    HeldProc plain(globals(), "ADS type=0 diffColor=0.1,0.2,0.3,1");
    EXPECT_EQ(plain->needs, 0x10);
    HeldProc seeThrough(globals(), "ADS type=0 transparency=0.5");
    EXPECT_EQ(seeThrough->needs, 0x10 | 0x400);
    ASSERT_EQ(plain.prepare(), 0);
    Batch batch(0);
    LightEntry broken[1];
    batch->lights = broken; // never read
    batch->lightCount = 1;
    for (float& f : out_)
        f = -3.0f;
    ASSERT_EQ(plain.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[8 * 31 + 2], 0.3f);
    EXPECT_FLOAT_EQ(out_[8 * 31 + 3], 1.0f);
    EXPECT_FLOAT_EQ(out_[8 * 31 + 4], -3.0f);
    ASSERT_EQ(seeThrough.prepare(), 0);
    ASSERT_EQ(seeThrough.shade(batch.get(), out_, 1), 0);
    EXPECT_FLOAT_EQ(out_[3], 0.5f);
    EXPECT_FLOAT_EQ(out_[4], 1.0f);
}

TEST_F(AdsTest, BlendsWithoutTheirLinksFallAway) {
    HeldProc ads(globals(), "ADS opacBlend=0.5 envBlend=1 txtBlend=0.5 shininess=0");
    ASSERT_EQ(ads.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    light(batch, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(ads.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[3], 1.0f); // the opacity, not 0.5 x a texture alpha
    EXPECT_FLOAT_EQ(out_[0], 1.0f); // diffColor unblended
}

TEST_F(AdsTest, GetColorAnswersAlikeBeforeAndAfterPreparing) {
    HeldProc ads(globals(), "ADS transparency=0.5 diffColor=0.2,0.4,0.6,1");
    const int32_t requests[] = {1, 2, 3, 4};
    std::vector<std::vector<float>> before;
    for (int32_t r : requests) {
        float colors[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        EXPECT_EQ(ads->ops.getColor(ads.get(), colors, r), 0);
        before.emplace_back(colors, colors + 8);
    }
    EXPECT_FLOAT_EQ(before[0][3], 0.5f);
    EXPECT_NEAR(before[0][4], 1.0f - 0.5f * 0.8f, kEps); // lightened shadow filter
    EXPECT_FLOAT_EQ(before[1][4], 0.2f);
    EXPECT_FLOAT_EQ(before[2][3], 0.5f);
    EXPECT_FLOAT_EQ(before[3][0], -7.0f);
    ASSERT_EQ(ads.prepare(), 0);
    ASSERT_EQ(ads.prepare(), 0);
    for (size_t k = 0; k < 4; ++k) {
        float colors[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        EXPECT_EQ(ads->ops.getColor(ads.get(), colors, requests[k]), 0);
        EXPECT_EQ(std::vector<float>(colors, colors + 8), before[k]) << requests[k];
    }
}

TEST_F(AdsTest, AHugeShininessEndsQuickly) {
    HeldProc ads(globals(), "ADS shininess=1e30");
    ASSERT_EQ(ads.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    light(batch, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(ads.shade(batch.get(), out_, 32), 0);
    EXPECT_TRUE(std::isfinite(out_[0]));
}

TEST_F(AdsTest, DecalsOpacityBlendsAndViewDependentOpacity) {
    struct Case {
        const char* text;
        float nDotV;
        float expected[8];
    };
    // A texture of (0, 0, 1) at alpha 0.5 over the red diffColor, lit by one
    // white light along the normals (D = 1, no ambient).
    const Case cases[] = {
        // Decal: t = (1 - a) + (1 - b) a = 0.75; Dc = 0.75 red + 0.5 texture.
        {"ADS txtBlend=0.5 decal=1 shininess=0 txtColor@1",
         1.0f,
         {0.75f, 0, 0.5f, 1, 0.75f, 0, 0.5f, 1}},
        // No decal: Dc = 0.5 red + 0.5 texture.
        {"ADS txtBlend=0.5 shininess=0 txtColor@1", 1.0f, {0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1}},
        // The opacity from the texture's alpha; the filter lightens.
        {"ADS txtBlend=1 opacBlend=0.5 shininess=0 txtColor@1",
         1.0f,
         {0, 0, 1, 0.25f, 0.75f, 0.75f, 1, 1}},
        // Seen edge-on a transparent surface turns opaque.
        {"ADS transparency=0.5 specularOpacity=1 shininess=0 txtColor@1",
         0.0f,
         {1, 0, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Proc* ads = fromList({c.text, "flat color=0,0,1,0.5"});
        ASSERT_NE(ads, nullptr) << c.text;
        ASSERT_EQ(initShadTree(ads, nullptr, 0), 0) << c.text;
        Batch batch(0x2000 | 0x4000 | 0x8000);
        light(batch, 0.0f, 1.0f, 1.0f);
        for (int i = 0; i < 32; ++i)
            batch->nDotV[i] = c.nDotV;
        ASSERT_EQ(executeLinks(ads->params, batch.get(), 4, 32), 0);
        ASSERT_EQ(ads->ops.shade(ads, batch.get(), out_, 32), 0) << c.text;
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(out_[8 * 7 + k], c.expected[k], kEps) << c.text << " " << k;
        releaseObject(&list_->header);
        list_ = nullptr;
    }
}

} // namespace
