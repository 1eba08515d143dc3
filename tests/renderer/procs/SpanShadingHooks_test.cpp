// The procedure module as the scan's shading stage sees it: a procedure's
// state, its preparation, and one run with its before- and after-links
// around the shade operation on the batch's colour pairs.
#include <gtest/gtest.h>

#include "renderer/core/LibContext.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/procs/Proc.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

int32_t gShaded = 0;

ZvStatus paintGreen(Proc* /*proc*/, ShdrContext* ctx, void* out, int32_t n) {
    gShaded += n;
    EXPECT_EQ(out, ctx->colorPairs);
    for (int32_t i = 0; i < n; ++i)
        ctx->colorPairs[8 * i + 1] = 1.0f;
    return 0;
}

ZvStatus failPrepare(Proc* /*proc*/, int32_t /*flags*/) {
    return NO_MEMORY;
}

class SpanShadingHooksTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        gShaded = 0;
        ctx_ = newShdrContext(4);
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(sizeShdrContext(ctx_, 0x401000, 3), 0);
        proc_ = newProc(nullptr);
        ASSERT_NE(proc_, nullptr);
        takeObject(&proc_->header);
    }
    void TearDown() override {
        releaseObject(&proc_->header);
        freeShdrContext(ctx_);
        CountedMemoryTest::TearDown();
    }
    ShdrContext* ctx_ = nullptr;
    Proc* proc_ = nullptr;
};

TEST_F(SpanShadingHooksTest, TheLinkedModuleRunsAProcedureOnTheColourPairs) {
    const SpanShadingHooks& h = spanShadingHooks();
    EXPECT_FALSE(h.procCanShade(proc_));
    proc_->ops.shade = paintGreen;
    EXPECT_TRUE(h.procCanShade(proc_));
    EXPECT_EQ(h.prepareProc(proc_, ctx_), 0);
    EXPECT_NE(h.procState(proc_) & PROC_PREPARED, 0);
    EXPECT_EQ(h.runProc(proc_, ctx_, 3), 0);
    EXPECT_EQ(gShaded, 3);
    EXPECT_FLOAT_EQ(ctx_->colorPairs[8 * 2 + 1], 1.0f);
}

TEST_F(SpanShadingHooksTest, AFailedPreparationLeavesTheProcedureInError) {
    proc_->ops.prepare = failPrepare;
    // The failure goes through the error reporter, which forgives it here.
    spanShadingHooks().prepareProc(proc_, ctx_);
    EXPECT_NE(spanShadingHooks().procState(proc_) & PROC_IN_ERROR, 0);
}

TEST_F(SpanShadingHooksTest, AShadowCarrierGivesItsLightFacingAndColour) {
    LibContext* context = nullptr;
    ASSERT_EQ(createLibContext(&context, nullptr), 0);
    Proc* shadow = newProc(nullptr);
    ASSERT_NE(shadow, nullptr);
    takeObject(&shadow->header);
    ASSERT_EQ(bindProcByName(context, "shadow", shadow), 0);
    int32_t light = 7, back = 7;
    float rgba[4] = {};
    EXPECT_EQ(spanShadingHooks().shadowFace(shadow, &light, &back, rgba), 0);
    EXPECT_EQ(light, 0);
    EXPECT_EQ(back, 0);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    // No light set holds index 0 of an empty list.
    const LightSet none = spanShadingHooks().lightSetOf(nullptr);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(spanShadingHooks().countShadow(none, 0, rgba, 1), FAILURE);
    releaseObject(&shadow->header);
    destroyLibContext(context);
}

} // namespace
