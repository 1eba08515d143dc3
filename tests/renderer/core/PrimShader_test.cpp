// Surface procedures of primitives: resolution from the instance's list, the
// needs of lights and atmosphere, and the error procedure as fallback.
#include <gtest/gtest.h>

#include "RendererFixture.h"
#include "TestPrimClass.h"
#include "renderer/core/PrimShader.h"
#include "renderer/system/ErrorReport.h"

namespace {

// The error callbacks are plain functions that ignore their second argument, so what forgive sees
// lands in these file-scope variables. SetUp resets both, which keeps a report from one test from
// satisfying a check in the next.
int gReported = 0;
ZvStatus gLastReport = 0;
int forgive(ZvStatus status, void*) {
    ++gReported;
    gLastReport = status;
    return 0;
}
// A non-zero answer refuses the error: the failing call then returns its status with
// ERROR_CALLBACK_ABORT and TERMINATE added, where forgive's 0 lets it go on with a substitute.
int refuse(ZvStatus, void*) {
    return 1;
}

class PrimShaderTest : public RendererTest {
  protected:
    // The primitive has to belong to the current instance, because its shader is looked up in that
    // instance's surface list. PRIM_RENDERER_MADE is set before the instance takes it, so that its
    // release does not go to the application's callback.
    void SetUp() override {
        RendererTest::SetUp();
        gReported = 0;
        gLastReport = 0;
        const PrimClassOps ops = tprim::ops();
        ASSERT_EQ(registerUserClass(context_, &ops, &classId_), 0);
        ASSERT_EQ(createPrim(context_, &prim_, tprim::newData(1.0f), classId_), 0);
        prim_->flags |= PRIM_RENDERER_MADE;
        ASSERT_EQ(instAddPrim(renderer_, renderer_->currentInstance, prim_, nullptr), 0);
    }
    // The position of a text in the list is the surface index that the tests later pass to
    // resolvePrimShader.
    void surfaces(std::initializer_list<const char*> texts) {
        std::vector<const char*> list(texts);
        ASSERT_EQ(renderer_->setSurfaces(renderer_, list.data(), static_cast<int32_t>(list.size()),
                                         nullptr, 0),
                  0);
    }
    rfix::FakeProc* shader() const { return reinterpret_cast<rfix::FakeProc*>(prim_->shader); }
    int16_t classId_ = 0;
    Prim* prim_ = nullptr;
};

TEST_F(PrimShaderTest, ResolvesOnceAndCachesTheNeeds) {
    surfaces({"surface 4096", "surface 8192"});
    rfix::hookLog().rtllNeeds = 0x100;
    // Index 1 picks the second text, so the result is 8192 | 0x100 = 0x2100. The procedure itself
    // keeps the bare 8192; only the primitive's needs include the extra bit.
    int32_t needs = 0;
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 1, &needs), 0);
    EXPECT_EQ(needs, 8192 | 0x100);
    ASSERT_NE(shader(), nullptr);
    EXPECT_EQ(shader()->needs, 8192);
    EXPECT_EQ(shader()->header.refCount, 2); // the list's and the primitive's
    EXPECT_EQ(prim_->needs, needs);
    // The entry records the procedure's needs.
    EXPECT_EQ(rfix::asFake(renderer_->currentInstance->surfaceList)->needs[1], 8192);
    const int calls = rfix::hookLog().groupProcCalls;
    // Index 0 would give 4096 if the list were read again. The unchanged answer and call count
    // show that the shader held by the primitive wins over the index.
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs), 0);
    EXPECT_EQ(needs, 8192 | 0x100);
    EXPECT_EQ(rfix::hookLog().groupProcCalls, calls);
}

TEST_F(PrimShaderTest, NeedsFromTheEntryWithoutBuildingTheProcedure) {
    surfaces({"surface 16"});
    // The entry's 0x2000 deliberately differs from the 16 in the text, so the answer tells which
    // of the two was used.
    rfix::asFake(renderer_->currentInstance->surfaceList)->needs[0] = 0x2000;
    rfix::asFake(renderer_->currentInstance->surfaceList)->known[0] = 1;
    int32_t needs = 0;
    ASSERT_EQ(primShaderNeeds(renderer_, prim_, 0, &needs), 0);
    EXPECT_EQ(needs, 0x2000);
    EXPECT_EQ(prim_->shader, nullptr);
    EXPECT_EQ(rfix::hookLog().groupProcCalls, 0);
    // Without a known entry it resolves.
    rfix::asFake(renderer_->currentInstance->surfaceList)->known[0] = 0;
    // With the known mark cleared, the same call has to build the procedure: the needs now come
    // from the text, and the primitive is left holding a shader.
    ASSERT_EQ(primShaderNeeds(renderer_, prim_, 0, &needs), 0);
    EXPECT_EQ(needs, 16);
    EXPECT_NE(prim_->shader, nullptr);
}

TEST_F(PrimShaderTest, AForgivenFailureTakesTheErrorProcedure) {
    surfaces({"bad"});
    setErrorCallback(context_, forgive);
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int32_t needs = -1;
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs), 0);
    EXPECT_EQ(gLastReport, ATTR_ERROR | UNKNOWN_SHADER);
    EXPECT_EQ(prim_->shader, renderer_->errorProc);
    EXPECT_EQ(needs, 0);
    // One reference for the primitive, balanced when it goes.
    EXPECT_EQ(shader()->header.refCount, 2);
}

TEST_F(PrimShaderTest, ARefusedFailureIsAnswered) {
    surfaces({"bad"});
    setErrorCallback(context_, refuse);
    int32_t needs = 0;
    EXPECT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs),
              ATTR_ERROR | UNKNOWN_SHADER | ERROR_CALLBACK_ABORT | TERMINATE);
    EXPECT_EQ(prim_->shader, nullptr);
}

TEST_F(PrimShaderTest, AtmosphereAddsItsNeedsOrIsMarkedFailed) {
    surfaces({"surface 1"});
    const char* fog[] = {"light 64"};
    ASSERT_EQ(renderer_->setAtmosphere(renderer_, fog, 1), 0);
    int32_t needs = 0;
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs), 0);
    EXPECT_EQ(needs, 1 | 64);
    EXPECT_NE(renderer_->atmosphereProc, nullptr);

    // An atmosphere with a surface's output type is refused.
    const char* wrong[] = {"surface 128"};
    ASSERT_EQ(renderer_->setAtmosphere(renderer_, wrong, 1), 0);
    setErrorCallback(context_, forgive);
    // A second primitive is needed because prim_ already holds its shader and would answer from
    // its cached needs of 1 | 64.
    Prim* other = nullptr;
    ASSERT_EQ(createPrim(context_, &other, tprim::newData(1.0f), classId_), 0);
    other->flags |= PRIM_RENDERER_MADE;
    ASSERT_EQ(instAddPrim(renderer_, renderer_->currentInstance, other, nullptr), 0);
    ASSERT_EQ(resolvePrimShader(renderer_, other, 0, &needs), 0);
    EXPECT_EQ(gLastReport, ATTR_ERROR | INVALID_GLOBAL_AFTER);
    EXPECT_TRUE(reinterpret_cast<rfix::FakeProc*>(renderer_->atmosphereProc)->failed);
    // The refused atmosphere's 128 is left out, while the surface's own 1 still counts.
    EXPECT_EQ(needs, 1);
}

TEST_F(PrimShaderTest, DepthRenderersKeepOnlyOutlineAndOneSidedNeeds) {
    surfaces({"surface 8216"}); // 0x2018
    renderer_->type = RENDERER_DEPTH;
    int32_t needs = 0;
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs), 0);
    // 0x2018 is 0x2000 | 0x18; the depth renderer drops the 0x2000 part.
    EXPECT_EQ(needs, 0x18);
    renderer_->type = RENDERER_SCANLINE;
}

TEST_F(PrimShaderTest, CheckReplacesAMismatchedShaderWhenForgiven) {
    surfaces({"light 0"});
    int32_t needs = 0;
    ASSERT_EQ(resolvePrimShader(renderer_, prim_, 0, &needs), 0);
    Proc* light = prim_->shader;
    setErrorCallback(context_, forgive);
    // Non-zero at the start, so that the 0 expected after the replacement is visible as a change.
    int32_t allowed = 0x3000;
    int32_t answer = 0;
    // The test's procedures have no output reader here, so the output is read
    // as 0: a shadow-volume face passes, a surface does not.
    prim_->flags |= PRIM_SHADOW_FACE;
    EXPECT_EQ(checkPrimShader(renderer_, prim_, &needs, &allowed, &answer), 0);
    EXPECT_EQ(prim_->shader, light);
    prim_->flags &= ~PRIM_SHADOW_FACE;
    EXPECT_EQ(checkPrimShader(renderer_, prim_, &needs, &allowed, &answer), 0);
    EXPECT_EQ(gLastReport, ATTR_ERROR | RETURN_TYPE_MISMATCH);
    EXPECT_EQ(prim_->shader, renderer_->errorProc);
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(allowed, 0);
    // The primitive's reference to the replaced procedure has been given back; the one left is the
    // surface list's.
    EXPECT_EQ(reinterpret_cast<rfix::FakeProc*>(light)->header.refCount, 1);
}

} // namespace
