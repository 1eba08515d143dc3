// The procedure module as the renderer core sees it: a renderer's error
// procedure, its description lists and the state of their procedures.
#include <gtest/gtest.h>

#include "ProcTestKit.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/OutputSpec.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/createRenderer.h"

namespace {

// Creates a real scanline renderer and checks the procedure module through it: the error procedure
// made during creation, and the surface lists reached through the shadingHooks table. SetUp fills
// one small output spec, and create() builds the renderer from it and takes a reference that
// TearDown gives back before the base fixture is torn down. Each test registers its classes as
// locals before calling create(), because creation itself looks for the error procedure's class.
class ProcCoreHooksTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        spec_.width = 64;
        spec_.height = 48;
        spec_.pixelAspectX = 1.0f;
        spec_.pixelAspectY = 1.0f;
        spec_.outputMode = 1;
        spec_.edgeSubsamples = 1;
    }
    void TearDown() override {
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        ProcFixture::TearDown();
    }
    // The reference is taken only on success. After a failure renderer_ has to be null, since
    // TearDown releases whatever non-null pointer it finds there.
    ZvStatus create() {
        const ZvStatus status = createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr,
                                               &spec_, nullptr, nullptr, "");
        if (status == 0) takeObject(&renderer_->header);
        return status;
    }
    OutputSpec spec_{};
    Renderer* renderer_ = nullptr;
};

// Records what the error procedure's setup was given.
int32_t* gSetupNeeds = nullptr;
int16_t* gSetupOutType = nullptr;
ZvStatus gSetupAnswer = 0;
// Keeps the addresses it was handed and writes nothing through them, so a test can tell which
// storage the caller passed. The answer comes from gSetupAnswer, which lets one function serve
// both the succeeding and the failing case.
ZvStatus recordingSetup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    gSetupNeeds = needs;
    gSetupOutType = outType;
    return gSetupAnswer;
}

TEST_F(ProcCoreHooksTest, RendererGetsTheErrorShaderSetUpAndTakenOnce) {
    ProcOps ops = defaultProcOps();
    ops.setup = recordingSetup;
    ScopedProcClass errorShader("errorShader", ops);
    gSetupAnswer = 0;
    ASSERT_EQ(create(), 0);
    Proc* proc = renderer_->errorProc;
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->header.refCount, 1);
    EXPECT_EQ(proc->ops.setup, recordingSetup);
    // Addresses are compared, not values: setup has to receive the procedure's own fields, so that
    // what it writes stays with the procedure.
    EXPECT_EQ(gSetupNeeds, &proc->needs);
    EXPECT_EQ(gSetupOutType, &proc->outType);
    // An exact comparison rather than a mask, so an additional state bit such as PROC_IN_ERROR
    // would fail here.
    EXPECT_EQ(proc->state, PROC_NO_ATMOSPHERE);
    EXPECT_EQ(proc->owner, &renderer_->globals);
    // Until the error shader has its colour block there is none to set.
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(errorColor(renderer_, red), 1);
}

TEST_F(ProcCoreHooksTest, AFailingErrorShaderSetupFailsTheRendererWithoutLeaks) {
    ProcOps ops = defaultProcOps();
    ops.setup = recordingSetup;
    ScopedProcClass errorShader("errorShader", ops);
    gSetupAnswer = INVALID_ARGUMENT;
    // The mask keeps the low 16 bits, so flags added above the status code do not matter.
    EXPECT_EQ(create() & 0xFFFF, INVALID_ARGUMENT);
    EXPECT_EQ(renderer_, nullptr);
    // The answer is a global that outlives this test, so it goes back to success.
    gSetupAnswer = 0;
}

TEST_F(ProcCoreHooksTest, SurfaceListsAndTheirProceduresThroughTheCore) {
    ScopedProcClass phong("phong", testPhongOps());
    ASSERT_EQ(create(), 0);
    const char* texts[] = {"phong", "flat", "phong ka=0.5", "wood"};
    // Group 0 begins at entry 0 and group 1 at entry 2, so asking for group 1 below yields the
    // procedure of "phong ka=0.5".
    const int16_t starts[] = {0, 2};
    ASSERT_EQ(setSurfaces(renderer_, texts, 4, starts, 2), 0);
    ProcList* list = renderer_->currentInstance->surfaceList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(list->groupCount, 2);
    EXPECT_STREQ(list->entries[2].desc, "phong ka=0.5");

    const ShadingHooks& hooks = shadingHooks();
    int32_t needs = 0;
    Proc* proc = nullptr;
    ASSERT_EQ(hooks.getGroupProc(list, &renderer_->globals, 1, &needs, &proc), 0);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->entry, &list->entries[2]);
    EXPECT_EQ(needs, hooks.procNeeds(proc));
    EXPECT_EQ(hooks.procOutputType(proc), PROC_OUT_COLOR2);
    EXPECT_FALSE(hooks.procFailed(proc));
    hooks.markProcFailed(proc);
    EXPECT_TRUE(hooks.procFailed(proc));
    // The entry keeps its failed procedure, and a later lookup answers LINK_FAILURE instead of
    // making a new one.
    EXPECT_EQ(hooks.getGroupProc(list, &renderer_->globals, 1, &needs, &proc), LINK_FAILURE);

    int32_t cached = -1;
    int32_t known = -1;
    ASSERT_EQ(hooks.getGroupNeeds(list, 0, &cached, &known), 0);
    // Nothing stored is not an error: the status is 0 and known tells whether cached means
    // anything.
    EXPECT_EQ(known, 0);
    ASSERT_EQ(hooks.setGroupNeeds(list, 0, 0x2000), 0);
    ASSERT_EQ(hooks.getGroupNeeds(list, 0, &cached, &known), 0);
    EXPECT_EQ(cached, 0x2000);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(hooks.getGroupNeeds(list, 7, &cached, &known), BAD_ATTR_OFFSET);
    EXPECT_EQ(hooks.procPrivateData(nullptr), nullptr);
}

} // namespace
