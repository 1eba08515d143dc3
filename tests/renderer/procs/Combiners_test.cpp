// The combining procedures lirp, select, overlay, inset and ramp: which
// sides run, the mixes, the geometry guard, and the ramp's table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ShadeKit.h"
#include "renderer/procs/ProcParam.h"

namespace {

constexpr float kEps = 1e-5f;

// A side that perturbs the batch's normals and asks for tangent pairs, as
// normal-perturbing procedures do; it logs its runs like the logger.
ZvStatus bumperCreate(Proc* proc) {
    return allocParams(proc, 0);
}
ZvStatus bumperSetup(Proc*, int32_t* needs, int16_t* outType) {
    *needs |= 0x80000 | 0x2000;
    *outType = 34;
    return 0;
}
ZvStatus bumperShade(Proc*, ShdrContext* ctx, void* out, int32_t n) {
    runLog().push_back("bump");
    // The loop runs over the batch's capacity, not over n, so the damage reaches the last sample's
    // normal even when fewer samples are shaded. The value 7 cannot be mistaken for a unit normal.
    for (int32_t i = 0; i < 3 * ctx->capacity; ++i)
        ctx->normals[i] = 7.0f;
    std::memset(out, 0, sizeof(float) * 8 * size_t(n));
    return 0;
}
ZvStatus bumperCleanup(Proc* proc) {
    freeParams(proc);
    return 0;
}
ProcOps bumperOps() {
    ProcOps ops = defaultProcOps();
    ops.create = bumperCreate;
    ops.setup = bumperSetup;
    ops.shade = bumperShade;
    ops.cleanup = bumperCleanup;
    return ops;
}

// Keeps one list alive at a time and shades its first entry into out_. The two class registrations
// are members, so they end after TearDown has released the list, and its Procs can still be
// cleaned up through them.
class CombinersTest : public ProcFixture {
  protected:
    void TearDown() override {
        if (list_ != nullptr) releaseObject(&list_->header);
        ProcFixture::TearDown();
    }
    // Entry 0 of a list of texts, prepared with its links.
    Proc* combiner(std::vector<const char*> texts) {
        // Releasing the previous list here means a Proc returned by an earlier call must not be
        // used once combiner is called again.
        if (list_ != nullptr) releaseObject(&list_->header);
        std::vector<char*> owned;
        for (const char* t : texts)
            owned.push_back(newProcDesc(t));
        // The vector of pointers dies with this call and nothing here frees the copied texts, so
        // they belong to the list from now on.
        list_ = makeProcList(owned.data(), int32_t(owned.size()), nullptr, 0);
        takeObject(&list_->header);
        int32_t needs = 0;
        Proc* proc = nullptr;
        // status_ keeps the first failure: preparation is skipped when the entry could not be
        // built, and the Proc is still returned so that a test can look at it.
        status_ = getProcByIdx(list_, globals(), 0, 0, &needs, &proc);
        if (status_ == 0) status_ = initShadTree(proc, nullptr, 0);
        // Drops whatever was logged while the tree was built and prepared, so that the log tells
        // which sides ran during shading.
        runLog().clear();
        return proc;
    }
    // Before-links, then shade, as batched shading runs a surface.
    ZvStatus run(Proc* proc, ShdrContext* ctx, int32_t n) {
        // A failing link ends the run before shade, and out_ then still holds the results of the
        // previous run.
        ZvStatus status = executeLinks(proc->params, ctx, 4, n);
        return status != 0 ? status : proc->ops.shade(proc, ctx, out_, n);
    }
    ProcList* list_ = nullptr;
    ZvStatus status_ = 0;
    // Room for a full batch of 32 samples with 8 floats each, a colour of four followed by a
    // filter of four.
    float out_[32 * 8] = {};
    ScopedProcClass logger_{"trueFlat", testLoggerOps()};
    ScopedProcClass bumper_{"trueGouraudR", bumperOps()};
};

// The log proves that a side of zero weight is not run at all, which the mixed colours alone could
// not show. Without a blend value the whole weight lies on shader1.
TEST_F(CombinersTest, LirpRunsOnlyTheSideItsWeightsNeed) {
    Batch batch(0);
    Proc* one = combiner({"lirp shader0@1 shader1@2", "trueFlat tag=s0", "trueFlat tag=s1"});
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(run(one, batch.get(), 32), 0);
    EXPECT_EQ(runLog(), std::vector<std::string>{"s1"});
    Proc* zero =
        combiner({"lirp blend=0 shader0@1 shader1@2", "trueFlat tag=s0", "trueFlat tag=s1"});
    ASSERT_EQ(run(zero, batch.get(), 32), 0);
    EXPECT_EQ(runLog(), std::vector<std::string>{"s0"});

    Proc* mixed = combiner(
        {"lirp blend=0.25 shader0@1 shader1@2", "flat color=1,0,0,1", "flat color=0,0,1,0"});
    ASSERT_EQ(run(mixed, batch.get(), 32), 0);
    // The mix is (1 - blend) x shader0 + blend x shader1. With blend 0.25, red is 0.75 x 1, blue
    // 0.25 x 1 and alpha 0.75 x 1 + 0.25 x 0 = 0.75. The second four repeat the first, since a
    // flat colour given as four values fills the filter too.
    const float expected[8] = {0.75f, 0, 0.25f, 0.75f, 0.75f, 0, 0.25f, 0.75f};
    // Sample 31 is the last of the batch, so a mix that stopped early would fail here.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out_[8 * 31 + k], expected[k], kEps) << k;
}

// A weight of 0.5 forces both sides to run, and the first one overwrites the normals of the whole
// batch. The combiner has to put them back, or whatever is shaded next from the same batch would
// work with 7s.
TEST_F(CombinersTest, MixedSidesDoNotSeeEachOthersBumpsNorDoesTheCaller) {
    Batch batch(0x2000 | 0x4000 | 0x8000);
    Batch::fill3(batch->normals, 32, 0, 0, 1);
    for (const char* text :
         {"lirp blend=0.5 shader0@1 shader1@2", "select select=0,0,0,0.5,0,0,0,0 "
                                                "shader0@1 shader1@2"}) {
        Proc* proc = combiner({text, "trueGouraudR", "trueFlat tag=s"});
        ASSERT_EQ(status_, 0) << text;
        ASSERT_EQ(run(proc, batch.get(), 32), 0) << text;
        EXPECT_EQ(runLog().size(), 2u) << text;
        // Checks z of the last sample and then x of the first, so a restore that covers just part
        // of the array is noticed.
        EXPECT_EQ(batch->normals[3 * 31 + 2], 1.0f) << text;
        EXPECT_EQ(batch->normals[0], 0.0f) << text;
    }
}

TEST_F(CombinersTest, SelectFollowsTheAlphaOfItsSelectColour) {
    Batch batch(0);
    Proc* all = combiner({"select shader0@1 shader1@2", "trueFlat tag=s0", "trueFlat tag=s1"});
    ASSERT_EQ(run(all, batch.get(), 32), 0);
    EXPECT_EQ(runLog(), std::vector<std::string>{"s1"});
    // The fourth value, alpha 0.25, is the weight of shader1; the colour before it is black and
    // has no part in the result. Red becomes 0.75 x 1 and green 0.25 x 1.
    Proc* mixed = combiner({"select select=0,0,0,0.25,0,0,0,0 shader0@1 shader1@2",
                            "flat color=1,0,0,1", "flat color=0,1,0,1"});
    ASSERT_EQ(run(mixed, batch.get(), 32), 0);
    EXPECT_NEAR(out_[0], 0.75f, kEps);
    EXPECT_NEAR(out_[1], 0.25f, kEps);
}

TEST_F(CombinersTest, OverlayCompositesThroughTheForegroundsFilter) {
    Batch batch(0);
    // With an opaque foreground nothing of the background can show, and the empty log proves that
    // its procedure was not run.
    Proc* opaque = combiner({"overlay background@1", "trueFlat tag=back"});
    ASSERT_EQ(run(opaque, batch.get(), 32), 0);
    EXPECT_TRUE(runLog().empty());
    EXPECT_FLOAT_EQ(out_[0], 1.0f); // the default red foreground

    Proc* half = combiner(
        {"overlay foreground=0,1,0,0.5,1,1,1,1 background@1", "flat color=1,0,0,1,0.5,0.5,0.5,1"});
    ASSERT_EQ(run(half, batch.get(), 32), 0);
    // Foreground alpha 0.5 gives green 1 x 0.5, lets red through as 1 x (1 - 0.5), and makes alpha
    // 0.5 + 0.5 x 1 = 1. The three filter colours are 1 x 0.5.
    const float expected[8] = {0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 0.5f, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out_[k], expected[k], kEps) << k;

    // Without a background: over transparent black.
    Proc* alone = combiner({"overlay foreground=0,1,0,0.5,1,1,1,1"});
    ASSERT_EQ(run(alone, batch.get(), 32), 0);
    EXPECT_NEAR(out_[1], 0.5f, kEps);
    EXPECT_NEAR(out_[3], 0.5f, kEps);
}

TEST_F(CombinersTest, InsetWeightsAcrossItsSoftBorder) {
    Batch batch(0x10000);
    Proc* inset = combiner({"inset minUV=0.25,0.25 maxUV=0.75,0.75 blendRegionSize=0.1 "
                            "inside@1 outside@2",
                            "flat color=1,1,1,1", "flat color=0,0,0,1"});
    ASSERT_EQ(status_, 0);
    struct Case {
        float u, v, w;
    };
    // The weight is 1 inside the rectangle and falls linearly with the distance to it, reaching 0
    // at 0.1. At u = 0.2 the distance is 0.05, so 0.5. Off the corner both offsets are 0.05 and
    // the distance is sqrt(0.005), about 0.071, which leaves about 0.29. At u = 0.9 it is 0.15,
    // beyond the border.
    const Case cases[] = {{0.5f, 0.5f, 1.0f},
                          {0.2f, 0.5f, 0.5f},
                          {0.2f, 0.2f, 1.0f - std::sqrt(0.005f) / 0.1f},
                          {0.9f, 0.5f, 0.0f},
                          {0.5f, 0.8f, 0.5f}};
    for (int i = 0; i < 5; ++i) {
        batch->uv[2 * i] = cases[i].u;
        batch->uv[2 * i + 1] = cases[i].v;
    }
    ASSERT_EQ(run(inset, batch.get(), 5), 0);
    // Inside is white and outside black, so the red output is the weight itself.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out_[8 * i], cases[i].w, 1e-4f) << cases[i].u << "," << cases[i].v;

    // Turned a quarter about the centre, a tall rectangle lies across.
    Proc* turned = combiner({"inset minUV=0.4,0.1 maxUV=0.6,0.9 degrees=90 origin=0.5,0.5 "
                             "inside@1 outside@2",
                             "flat color=1,1,1,1", "flat color=0,0,0,1"});
    // Relative to the centre, (0.2, 0.5) lies 0.3 to the left; a quarter turn moves that offset
    // onto v, where the rectangle reaches 0.4 from the centre. The second point goes the other
    // way: its 0.3 lands on u, where the reach is 0.1.
    batch->uv[0] = 0.2f;
    batch->uv[1] = 0.5f;
    batch->uv[2] = 0.5f;
    batch->uv[3] = 0.2f;
    ASSERT_EQ(run(turned, batch.get(), 2), 0);
    EXPECT_NEAR(out_[0], 1.0f, kEps);
    EXPECT_NEAR(out_[8], 0.0f, kEps);
}

TEST_F(CombinersTest, RampMapsAnExtraThroughItsTable) {
    struct Case {
        const char* text;
        float x;
        float value;
    };
    // The input is clamped to 0..1 and x 255 is truncated to an index: 0.5 gives 127.5, so entry
    // 127. With ramp=100,50 the end lies before the start and the table becomes a step at entry
    // 50. With 300,400 both ends lie past the table, yet entry 255 still holds 1.
    const Case cases[] = {
        {"ramp", 0.5f, 127.0f / 255.0f},
        {"ramp", 1.0f, 1.0f},
        {"ramp", -3.0f, 0.0f},
        {"ramp", 7.0f, 1.0f},
        {"ramp ramp=100,50", 49.5f / 255.0f, 0.0f},
        {"ramp ramp=100,50", 50.5f / 255.0f, 1.0f},
        {"ramp ramp=300,400", 0.9f, 0.0f},
        {"ramp ramp=300,400", 1.0f, 1.0f},
        {"ramp ramp=0,-5", 0.1f, 1.0f},
        {"ramp slot=1", 0.5f, 127.0f / 255.0f},
    };
    Batch batch(0x1000, 32, 3 + 2);
    for (const Case& c : cases) {
        Proc* ramp = combiner({c.text});
        ASSERT_EQ(status_, 0) << c.text;
        EXPECT_EQ(ramp->needs, 0x100000 | 0x200 | 0x400);
        // Extras are stored slot after slot, 32 samples apiece, so index 32 is sample 0 of slot 1.
        // Both slots get the same value to let one loop serve either slot number.
        batch->extras[0] = c.x;
        batch->extras[32] = c.x;
        ASSERT_EQ(run(ramp, batch.get(), 1), 0) << c.text;
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(out_[k], c.value, 1e-5f) << c.text << " " << k;
    }
    // The batch has slots 0 and 1, so -1 and 2 are the nearest numbers outside. The refusal is the
    // answer of shade itself, which is why run is not used.
    for (const char* refused : {"ramp slot=-1", "ramp slot=2"}) {
        Proc* ramp = combiner({refused});
        EXPECT_EQ(ramp->ops.shade(ramp, batch.get(), out_, 1), INSUFFICIENT_EXTRAS) << refused;
    }
}

TEST_F(CombinersTest, ASideLinkedBackToItsCombinerIsRefused) {
    installCallback();
    // Entry 0 names itself as its own side. Accepting that would make preparation and shading
    // recurse without end.
    combiner({"lirp shader0@0"});
    EXPECT_EQ(status_, LINK_FAILURE);
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_[0], ATTR_ERROR | LINK_FAILURE);
    float colors[8] = {};
    Proc* lirp = combiner({"lirp shadowColor=0.5,0.5,0.5,1,0.5,0.5,0.5,1"});
    // The third argument picks the colour: 1 yields the shadowColor from the text, 2 yields 1, and
    // 3 has no colour and answers with a status. Since colors is reused, the change from 0.5 to 1
    // proves that the second call wrote to it.
    EXPECT_EQ(lirp->ops.getColor(lirp, colors, 1), 0);
    EXPECT_FLOAT_EQ(colors[0], 0.5f);
    EXPECT_EQ(lirp->ops.getColor(lirp, colors, 2), 0);
    EXPECT_FLOAT_EQ(colors[0], 1.0f);
    EXPECT_EQ(lirp->ops.getColor(lirp, colors, 3), NO_INTRINSIC_COLOR);
}

} // namespace
