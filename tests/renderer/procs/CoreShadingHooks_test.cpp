// The procedure module as the renderer core sees it: description lists made
// by the renderer's setters, the error procedure, and surface procedures of
// primitives resolved through the lists.
#include <gtest/gtest.h>

#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimShader.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

class CoreShadingHooksTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        spec_.width = 32;
        spec_.height = 24;
        spec_.pixelAspectX = 1.0f;
        spec_.pixelAspectY = 1.0f;
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, ""),
                  0);
        // This reference is the fixture's own and is dropped in TearDown.
        takeObject(&renderer_->header);
    }
    void TearDown() override {
        // The renderer was created from the context, so it has to go first; destroying the context
        // earlier would leave it with a dead pointer.
        releaseObject(&renderer_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }
    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};

TEST_F(CoreShadingHooksTest, TheRendererHasAnErrorProcedureWithoutAtmosphere) {
    Proc* proc = renderer_->errorProc;
    ASSERT_NE(proc, nullptr);
    // The single reference is the renderer's own hold on the procedure through errorProc.
    EXPECT_EQ(proc->header.refCount, 1);
    EXPECT_NE(proc->state & PROC_NO_ATMOSPHERE, 0);
    EXPECT_EQ(proc->owner, &renderer_->globals);
}

TEST_F(CoreShadingHooksTest, SurfacesBecomeAListWhoseGroupsResolveToProcs) {
    const char* texts[] = {"phong", "metal", "matte"};
    // Each start is the index of a group's first entry: group 0 is phong alone, group 1 begins at
    // metal and runs on through matte.
    const int16_t starts[] = {0, 1};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, texts, 3, starts, 2), 0);
    ProcList* list = renderer_->currentInstance->surfaceList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->groupCount, 2);
    EXPECT_EQ(list->header.refCount, 1);

    int appObject = 0;
    // The marker gives the current instance a primitive to resolve a surface for; the address of
    // appObject merely serves as the application's handle.
    ASSERT_EQ(instAddMarker(renderer_, renderer_->currentInstance, &appObject, nullptr), 0);
    Prim* prim = renderer_->currentInstance->prims->prim;
    int32_t needs = -1;
    ASSERT_EQ(resolvePrimShader(renderer_, prim, 1, &needs), 0);
    ASSERT_NE(prim->shader, nullptr);
    // Group 1 starts at entry 1, so the primitive gets metal. The list entry keeps a plain pointer
    // without a reference, hence the count of 1 is the primitive's.
    EXPECT_EQ(prim->shader, list->entries[1].proc);
    EXPECT_EQ(prim->shader->header.refCount, 1);
    int32_t flags = 0;
    int32_t has = 0;
    // has tells whether the entry's flags are known, which is the case once its Proc has been
    // made; they equal the needs of that Proc.
    ASSERT_EQ(getEntryFlags(list, 1, &flags, &has), 0);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(flags, prim->shader->needs);
}

TEST_F(CoreShadingHooksTest, ProcedureCodeReadsTheRenderersFlagsAndContext) {
    // The flags are changed after the globals were set up, so the reader must fetch them from the
    // renderer at the time of the call.
    renderer_->flags = 0x4004;
    EXPECT_EQ(globalsRendererFlags(&renderer_->globals), 0x4004);
    EXPECT_EQ(globalsLibContext(&renderer_->globals), context_);
    // Globals that belong to no renderer report no flags, so procedure code can ask without
    // checking for a renderer first.
    RenderGlobals bare{};
    EXPECT_EQ(globalsRendererFlags(&bare), 0);
}

} // namespace
