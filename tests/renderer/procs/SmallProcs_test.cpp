// fog, shadow, errorShader and userDef.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ShadeKit.h"
#include "renderer/core/UserProc.h"
#include "renderer/procs/UserSample.h"

namespace {

// Builds small procedures from text descriptions and checks their shading results, prepared values
// and reported errors. A HeldProc keeps its procedure alive for the test, and where shading reads
// samples, prepare runs first and a Batch supplies positions, colour pairs or UVs. Fog edits the
// batch's pairs in place, while the error shader and the user procedure write to the fixture's
// output array. The user procedure's callbacks share one static record, through which the test
// steers them and sees their calls.
class SmallProcsTest : public ProcFixture {
  protected:
    // Registrations are cleared while the base fixture's context is still there, since they are
    // kept under it.
    void TearDown() override {
        clearUserProcs(context_);
        ProcFixture::TearDown();
    }
    // Room for 32 samples, the default Batch capacity, at eight floats a sample.
    float out_[32 * 8] = {};
};

TEST_F(SmallProcsTest, FogMixesByDepthBetweenItsDistances) {
    HeldProc fog(globals(), "fog nearDist=100 farDist=1100 nearPct=0 farPct=1 color=0,0,1");
    ASSERT_EQ(fog.status(), 0);
    EXPECT_EQ(fog->needs, 0x1000);
    ASSERT_EQ(fog.prepare(), 0);
    Batch batch(0x1000);
    struct Case {
        float depth;
        float alpha;
        // With f the fog share, alpha rises by f * (1 - alpha): depth 600 gives f = (600 - 100) /
        // 1000 = 0.5, so 0.5 becomes 0.75. A negative alpha counts as 0 here, so -0.8 ends at f
        // itself.
        float red, blue, alphaAfter, filterBlue;
    };
    const Case cases[] = {
        {600, 0.5f, 0.5f, 0.5f, 0.75f, 1.0f}, // half mixed in
        {50, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f},   // nothing
        {5000, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f}, // the fog colour, alpha 1
        {600, -0.8f, 0.5f, 0.5f, 0.5f, 1.0f}, // an additive sample takes f
    };
    for (int i = 0; i < 4; ++i) {
        // Fog takes its depth from the z of the position.
        batch->positions[3 * i + 2] = cases[i].depth;
        float* pair = batch->colorPairs + 8 * i;
        // The first four floats are the colour with alpha, the last four the filter, white here so
        // that a change shows.
        const float color[8] = {1, 0, 0, cases[i].alpha, 1, 1, 1, 1};
        std::memcpy(pair, color, sizeof color);
    }
    ASSERT_EQ(fog.shade(batch.get(), nullptr, 4), 0); // works on the batch's block
    for (int i = 0; i < 4; ++i) {
        const float* pair = batch->colorPairs + 8 * i;
        EXPECT_FLOAT_EQ(pair[0], cases[i].red) << i;
        EXPECT_FLOAT_EQ(pair[2], cases[i].blue) << i;
        EXPECT_FLOAT_EQ(pair[3], cases[i].alphaAfter) << i;
        EXPECT_FLOAT_EQ(pair[6], cases[i].filterBlue) << i;
    }
    // At full fog the white filter's red drops to 0, the red of the blue fog.
    EXPECT_FLOAT_EQ(batch->colorPairs[8 * 2 + 4], 0.0f); // the filter takes the fog colour
}

TEST_F(SmallProcsTest, FogWithEqualDistancesMixesItsNearShareEverywhere) {
    HeldProc fog(globals(), "fog nearDist=200 farDist=200 nearPct=0.25 farPct=1 color=1,1,1");
    ASSERT_EQ(fog.prepare(), 0);
    Batch batch(0x1000);
    // Depths far outside, below and exactly on the shared distance: a division by farDist -
    // nearDist would be by zero, yet black must turn to 0.25 at all four.
    const float depths[] = {-1e9f, 0, 200, 1e9f};
    for (int i = 0; i < 4; ++i) {
        batch->positions[3 * i + 2] = depths[i];
        std::memset(batch->colorPairs + 8 * i, 0, 8 * sizeof(float));
        batch->colorPairs[8 * i + 3] = 1.0f;
    }
    ASSERT_EQ(fog.shade(batch.get(), nullptr, 4), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(batch->colorPairs[8 * i], 0.25f) << depths[i];
}

TEST_F(SmallProcsTest, ShadowCarrierHoldsItsBlockAndHasNoShade) {
    HeldProc shadow(globals(), "shadow color=0.5,0.25,0.125,0.5 light=3 backface=1");
    ASSERT_EQ(shadow.status(), 0);
    // With both entries null, HeldProc's prepare and shade must not be called on this procedure.
    EXPECT_EQ(shadow->ops.prepare, nullptr);
    EXPECT_EQ(shadow->ops.shade, nullptr);
    // The private block starts with the light and backface words, and four colour floats follow,
    // so index 1 after them is green.
    const auto* words = static_cast<const int32_t*>(shadow->priv);
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ(words[1], 1);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(words + 2)[1], 0.25f);
    float colors[8] = {};
    ASSERT_EQ(shadow->ops.getColor(shadow.get(), colors, 2), 0);
    EXPECT_FLOAT_EQ(colors[4], 0.5f);
    EXPECT_FLOAT_EQ(colors[7], 0.5f);
}

TEST_F(SmallProcsTest, ErrorShaderStartsOpaqueRedAndTakesItsColour) {
    HeldProc error(globals(), "errorShader");
    ASSERT_EQ(error.status(), 0);
    EXPECT_EQ(error->outType, 34);
    // The colour is constant, so shading works without a batch; the second sample is checked to
    // show that the fill goes past the first.
    ASSERT_EQ(error.shade(nullptr, out_, 2), 0);
    const float red[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out_[8 + k], red[k]);
    const float green[4] = {0, 1, 0, 1};
    // The private block begins with the colour, so overwriting its first four floats changes what
    // getColor returns.
    std::memcpy(error->priv, green, sizeof green);
    float colors[8] = {};
    ASSERT_EQ(error->ops.getColor(error.get(), colors, 3), 0);
    EXPECT_FLOAT_EQ(colors[5], 1.0f);
}

// A user procedure that counts its calls and writes what it is told to.
struct Tiles {
    int evaluations = 0;
    int32_t leaveFlags = -1; // flags to report; -1 the colour and normal written
    std::string parameters;
};
// One static record outlives the tests, so a test that uses it has to reset it first.
Tiles& tiles() {
    static Tiles t;
    return t;
}

ZvStatus tilesCreate(const char* parameters, void** state) {
    // Assigning replaces the whole string, including a "|freed" left by an earlier release; the
    // order check at the end of the user test relies on this.
    tiles().parameters = parameters;
    *state = &tiles();
    return 0;
}

ZvStatus tilesEvaluate(void* state, UserSample* sample) {
    auto* t = static_cast<Tiles*>(state);
    ++t->evaluations;
    // Passing u through as red lets the test tell which sample an output came from.
    sample->colorPair[0] = sample->uv[0];
    sample->normal[0] = 0;
    sample->normal[1] = 0;
    sample->normal[2] = -1;
    sample->flags = t->leaveFlags >= 0 ? t->leaveFlags : (USER_COLOR | USER_NORMAL);
    return 0;
}

void tilesFree(void* state) {
    // Appending keeps the creation text, so the string records both the creation and the release.
    static_cast<Tiles*>(state)->parameters += "|freed";
}

TEST_F(SmallProcsTest, UserDefEvaluatesEverySampleAndTakesBackColourAndNormal) {
    tiles() = Tiles{};
    ASSERT_EQ(addUserProc(context_, "tiles", tilesCreate, tilesEvaluate, tilesFree,
                          USER_COLOR | USER_NORMAL | USER_UV),
              0);
    char* text = newProcDesc("userDef name=tiles size=3");
    ProcList* list = makeProcList(&text, 1, nullptr, 0);
    takeObject(&list->header);
    int32_t needs = 0;
    Proc* user = nullptr;
    ASSERT_EQ(getProcByIdx(list, globals(), 0, 0, &needs, &user), 0);
    EXPECT_EQ(user->needs, 0x1000 | 0x400 | 0x200 | 0x2000 | 0x10000);
    ASSERT_EQ(user->ops.prepare(user, 0), 0);
    // The callback receives the whole description, with the procedure's name and the extra size
    // parameter.
    EXPECT_EQ(tiles().parameters, "userDef name=tiles size=3");

    Batch batch(0x1000 | 0x2000 | 0x10000 | 0x8000 | 0x4000);
    for (int i = 0; i < 32; ++i) {
        batch->uv[2 * i] = float(i) / 32;
        batch->positions[3 * i + 2] = 10.0f;
    }
    ASSERT_EQ(user->ops.shade(user, batch.get(), out_, 32), 0);
    EXPECT_EQ(tiles().evaluations, 32);
    // Sample 16 has u = 16 / 32 = 0.5, which comes back as its red.
    EXPECT_FLOAT_EQ(out_[8 * 16], 0.5f);
    EXPECT_FLOAT_EQ(batch->normals[3 * 5 + 2], -1.0f);
    // The view terms follow the new normal (orthographic view along +z).
    EXPECT_FLOAT_EQ(batch->nDotV[5], 1.0f);
    // Reflecting view (0,0,1) about normal (0,0,-1) gives V - 2(N.V)N = (0,0,-1).
    EXPECT_FLOAT_EQ(batch->reflections[3 * 5 + 2], -1.0f);

    // A field the user may only read, reported as written.
    tiles().leaveFlags = USER_UV;
    // The refusal stops the batch at its first sample, so the count goes from 32 to 33, not 64.
    EXPECT_EQ(user->ops.shade(user, batch.get(), out_, 32), 0x100006E);
    EXPECT_EQ(tiles().evaluations, 33);

    // Preparing again gives back the first state before making a new one.
    ASSERT_EQ(user->ops.prepare(user, 0), 0);
    releaseObject(&list->header);
    // Releasing the list frees the second state. Had the second prepare created before freeing,
    // the string would end in two "|freed" marks.
    EXPECT_EQ(tiles().parameters, "userDef name=tiles size=3|freed");
}

TEST_F(SmallProcsTest, UserDefNeedsARegisteredName) {
    installCallback();
    struct Case {
        const char* text;
        ZvStatus reported;
    };
    const Case cases[] = {{"userDef", ATTR_ERROR | INFO_MISSING},
                          {"userDef name=nowhere", ATTR_ERROR | NULL_DESCRIPTOR}};
    for (const Case& c : cases) {
        // Cleared per case so that the count of one below belongs to this description alone.
        errors_.clear();
        HeldProc user(globals(), c.text);
        // Both causes give the same status; the callback's error code tells a missing name from an
        // unregistered one.
        EXPECT_EQ(user.status(), LINK_FAILURE) << c.text;
        ASSERT_EQ(errors_.size(), 1u) << c.text;
        EXPECT_EQ(errors_[0], c.reported) << c.text;
    }
}

} // namespace
