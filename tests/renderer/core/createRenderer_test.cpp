// The renderer factory, the base defaults, the frame driver and the callback
// setters.
#include <gtest/gtest.h>

#include "RendererFixture.h"
#include "renderer/core/Combine.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/ViewBox.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/table/TableCache.h"

namespace {

// Exercises renderer creation, the frame driver and the callback setters against a live library
// context. The factory tests call createRenderer with different types, cameras and constructors,
// then read the fields of the renderer they get back. The frame and callback tests start from a
// renderer their fixture has already made, swap in small render functions or callbacks, and check
// what is stored and answered. Renderers are reference counted and are released before the context
// goes. Registered constructors belong to no context, so a test that sets one must clear it again.
class FactoryTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        rfix::installFakeHooks();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        spec_ = rfix::outputSpec(64, 48);
    }
    // The context goes before the base teardown runs, so its memory has been given back by the
    // time the base fixture finishes.
    void TearDown() override {
        destroyLibContext(context_);
        resetShadingHooks();
        CountedMemoryTest::TearDown();
    }
    LibContext* context_ = nullptr;
    OutputSpec spec_{};
};

// Types 0, 4, 11 and 12 are recognised but answer STUBBED_OUT, while 3 and 5 inside the range and
// -1 below it are unknown. Type 3 is unknown only while the context has no dump stream; a later
// test reaches a constructor with it.
TEST_F(FactoryTest, TypeTableAnswers) {
    struct Case {
        int32_t type;
        ZvStatus expected;
    };
    const Case cases[] = {{0, STUBBED_OUT},           {3, UNKNOWN_RENDERER_TYPE}, {4, STUBBED_OUT},
                          {5, UNKNOWN_RENDERER_TYPE}, {11, STUBBED_OUT},          {12, STUBBED_OUT},
                          {-1, UNKNOWN_RENDERER_TYPE}};
    for (const Case& c : cases) {
        // The pointer starts as a non-null marker, so the null check below proves that a failed
        // creation writes the result and does not just leave it alone.
        Renderer* renderer = reinterpret_cast<Renderer*>(0x1);
        EXPECT_EQ(
            createRenderer(context_, c.type, &renderer, nullptr, &spec_, nullptr, nullptr, ""),
            c.expected)
            << c.type;
        EXPECT_EQ(renderer, nullptr) << c.type;
    }
}

// Both types run through the same checks, since neither has a constructor of its own registered
// here and both must come out of the base initialisation alike.
TEST_F(FactoryTest, EmptyScanlineAndDepthRenderersHaveTheBaseDefaults) {
    for (int32_t type : {RENDERER_SCANLINE, RENDERER_DEPTH}) {
        Renderer* r = nullptr;
        ASSERT_EQ(createRenderer(context_, type, &r, this, &spec_, nullptr, nullptr, "flags=1"), 0);
        EXPECT_EQ(r->type, type);
        EXPECT_EQ(r->globals.libContext, context_);
        EXPECT_EQ(r->globals.perspective, 1);
        EXPECT_EQ(r->globals.self, r);
        EXPECT_EQ(r->globals.frameCache, nullptr);
        EXPECT_NE(r->globals.viewBox, nullptr);
        EXPECT_EQ(r->appObject, this);
        EXPECT_EQ(r->rayTreeDepth, 4);
        EXPECT_EQ(r->pruningThreshold, 0.0f);
        EXPECT_EQ(r->combineLayers, &combineFilterScaled);
        EXPECT_EQ(r->combineAlt, &combineFilterOver);
        // Without real procedures, adding geometry is refused with STUBBED_OUT, yet render and
        // expand succeed, so an empty renderer can still go through a frame.
        EXPECT_EQ(r->addPrim(r, nullptr, nullptr), STUBBED_OUT);
        EXPECT_EQ(r->addMarker(r, nullptr, nullptr), STUBBED_OUT);
        EXPECT_EQ(r->render(r, nullptr), 0);
        // The default answers 1; the setter test further down relies on this when it expects 0
        // after a replacement.
        EXPECT_EQ(r->sceneRoot(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(r->expand(r, nullptr), 0);
        ASSERT_NE(r->rootInstance, nullptr);
        EXPECT_EQ(r->rootInstance, r->currentInstance);
        // The root and current pointers name the same instance, and the count of 2 matches one
        // reference for each.
        EXPECT_EQ(r->rootInstance->header.refCount, 2);
        EXPECT_EQ(r->rootInstance->flags, INST_EMPTY);
        EXPECT_EQ(r->rootInstance->parent, nullptr);
        EXPECT_NE(r->errorProc, nullptr);
        // The renderer made last owns the context's classes.
        EXPECT_EQ(context_->primClasses[PRIM_POLYGON].owner, r);
        takeObject(&r->header);
        releaseObject(&r->header);
    }
}

// A null camera argument selects the default camera, whose values are checked after they have
// reached the renderer.
TEST_F(FactoryTest, DefaultCameraLooksDownZFromMinus16384) {
    Renderer* r = nullptr;
    ASSERT_EQ(
        createRenderer(context_, RENDERER_SCANLINE, &r, nullptr, &spec_, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(r->camera.type, 2);
    EXPECT_EQ(r->camera.flags, CAMERA_VIEW_DIRECTION);
    EXPECT_EQ(r->camera.eye[2], -16384.0f);
    EXPECT_EQ(r->camera.fov, 53.13f);
    EXPECT_EQ(r->camera.nearDist, 384.0f);
    EXPECT_EQ(r->camera.farDist, 48384.0f);
    const float origin[3] = {0, 0, 0};
    float seen[3];
    // With the eye at z = -16384 looking towards +z, the world origin lies 0 - (-16384) = 16384 in
    // front of it, between the near distance 384 and the far distance 48384.
    rfix::transform(r->viewMatrix, origin, seen);
    EXPECT_EQ(seen[0], 0.0f);
    EXPECT_EQ(seen[1], 0.0f);
    EXPECT_EQ(seen[2], 16384.0f);
    // The current instance starts with the view matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r->currentInstance->matrix[i], r->viewMatrix[i]);
    releaseObject(&r->header);
}

// The default eye looks along +z with y up, so the view needs no rotation and the matrix only
// moves the eye to the origin. The entries are compared exactly, so even a rounding error in the
// axes would fail.
TEST_F(FactoryTest, DefaultEyeViewMatrixIsAPureTranslation) {
    Camera* camera = newDefaultCamera();
    ASSERT_NE(camera, nullptr);
    float m[16];
    ASSERT_EQ(getVMatrix(m, camera->eye, camera->second, camera->up, 0), 0);
    float expected[16];
    rfix::translation(expected, 0.0f, 0.0f, 16384.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
    EXPECT_EQ(camera->header.destroy, &freeCamera);
    EXPECT_EQ(camera->viewSize, 0.0f);
    for (float e : camera->matrix)
        EXPECT_EQ(e, 0.0f);
    freeCamera(&camera->header);
}

// Type 1 takes its extent from viewSize, which the default camera leaves at 0, so the test must
// set it before creating the renderer.
TEST_F(FactoryTest, OrthographicCameraGivesPerspectiveFlag0) {
    Camera* camera = newDefaultCamera();
    camera->type = 1;
    camera->viewSize = 100.0f;
    Renderer* r = nullptr;
    ASSERT_EQ(createRenderer(context_, RENDERER_DEPTH, &r, nullptr, &spec_, camera, nullptr, ""),
              0);
    EXPECT_EQ(r->globals.perspective, 0);
    EXPECT_EQ(r->camera.viewSize, 100.0f);
    releaseObject(&r->header);
    // The renderer holds its camera by value, so the caller still owns the one passed in and frees
    // it separately.
    freeCamera(&camera->header);
}

// An up vector parallel to the view direction has a zero cross product with it, so no sideways
// axis can be built. The camera's error comes back joined with RENDER_ERROR, and the camera stays
// the caller's to free.
TEST_F(FactoryTest, ACameraThatCannotBeTakenMakesNoRenderer) {
    Camera* camera = newDefaultCamera();
    camera->up[1] = 0.0f;
    camera->up[2] = 1.0f; // parallel to the view direction
    Renderer* r = nullptr;
    EXPECT_EQ(createRenderer(context_, RENDERER_SCANLINE, &r, nullptr, &spec_, camera, nullptr, ""),
              RENDER_ERROR | INVALID_CAMERA_UP_VECTOR);
    EXPECT_EQ(r, nullptr);
    freeCamera(&camera->header);
}

// A registered constructor replaces the base one for its type.
int gConstructed = 0;
// Stands in for a constructor that fails: it counts the call, clears the result and answers an
// error that already carries RENDER_ERROR, so the caller can check that the status arrives
// unchanged.
ZvStatus countingConstructor(LibContext*, int32_t, Renderer** renderer, void*, OutputSpec*, Camera*,
                             TableCache*, const char*) {
    ++gConstructed;
    *renderer = nullptr;
    return RENDER_ERROR | BAD_ZDIST;
}

TEST_F(FactoryTest, RegisteredConstructorIsCalledAndItsFailureAnsweredUnchanged) {
    setRendererConstructor(RENDERER_DEPTH, countingConstructor);
    Renderer* r = nullptr;
    EXPECT_EQ(createRenderer(context_, RENDERER_DEPTH, &r, nullptr, &spec_, nullptr, nullptr, ""),
              RENDER_ERROR | BAD_ZDIST);
    EXPECT_EQ(gConstructed, 1);
    // Null brings back the base constructor. The next creation succeeds and the count stays at 1,
    // which shows that the registered function is no longer reached.
    setRendererConstructor(RENDERER_DEPTH, nullptr);
    ASSERT_EQ(createRenderer(context_, RENDERER_DEPTH, &r, nullptr, &spec_, nullptr, nullptr, ""),
              0);
    EXPECT_EQ(gConstructed, 1);
    releaseObject(&r->header);
}

// Type 3 is unknown on its own, so reaching the constructor here shows that the dump stream
// decides before the type is looked up.
TEST_F(FactoryTest, ContextWithADumpStreamMakesTheDumpRenderer) {
    setDumpRendererConstructor(countingConstructor);
    context_->dumpStream = reinterpret_cast<Stream*>(this); // only tested for presence
    Renderer* r = nullptr;
    // The counter is shared with the previous test and must restart, so that the 1 below belongs
    // to this call.
    gConstructed = 0;
    EXPECT_EQ(createRenderer(context_, 3, &r, nullptr, &spec_, nullptr, nullptr, ""),
              RENDER_ERROR | BAD_ZDIST);
    EXPECT_EQ(gConstructed, 1);
    // The stream pointer really points at the test object, so it must be gone before the teardown
    // destroys the context.
    context_->dumpStream = nullptr;
    setDumpRendererConstructor(nullptr);
}

// A missing error procedure does not stop creation. Only errorColor notices, answering 1 where it
// answers 0 once there is a procedure to take the colour.
TEST_F(FactoryTest, WithoutAnErrorProcedureErrorColorAnswers1) {
    rfix::hookLog().noErrorProc = true;
    Renderer* r = nullptr;
    ASSERT_EQ(
        createRenderer(context_, RENDERER_SCANLINE, &r, nullptr, &spec_, nullptr, nullptr, ""), 0);
    EXPECT_EQ(r->errorProc, nullptr);
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(errorColor(r, red), 1);
    releaseObject(&r->header);
}

// A failing step of the initialisation undoes the steps before it.
TEST_F(FactoryTest, FailedErrorProcedureLeavesNothingBehind) {
    // The fake hook now fails with this code, and createRenderer must add RENDER_ERROR to it and
    // null the marker pointer.
    rfix::hookLog().errorProcAnswer = UNKNOWN_SHADER;
    for (int32_t type : {RENDERER_SCANLINE, RENDERER_DEPTH}) {
        Renderer* r = reinterpret_cast<Renderer*>(0x1);
        EXPECT_EQ(createRenderer(context_, type, &r, nullptr, &spec_, nullptr, nullptr, ""),
                  RENDER_ERROR | UNKNOWN_SHADER);
        EXPECT_EQ(r, nullptr);
    }
}

// The frame driver.
ZvStatus answerRender(Renderer* renderer, void* argument) {
    // The render sees this frame's cache through its globals.
    if (renderer->globals.frameCache == nullptr) return FAILURE;
    // Counts only the renders that found a frame cache, which the test compares with its number of
    // cases.
    ++renderer->appValueA;
    return *static_cast<ZvStatus*>(argument);
}

using RenderFrameTest = RendererTest;

TEST_F(RenderFrameTest, EachFrameHasANewCacheAndFailuresCarryRenderError) {
    renderer_->render = answerRender;
    struct Case {
        ZvStatus answer;
        ZvStatus expected;
    };
    // Success and ZV_ABORT pass through unchanged. Other answers gain RENDER_ERROR and keep their
    // remaining bits, so TERMINATE | 7 becomes TERMINATE | RENDER_ERROR | 7.
    const Case cases[] = {{0, 0},
                          {ZV_ABORT, ZV_ABORT},
                          {NO_MEMORY, RENDER_ERROR | NO_MEMORY},
                          {TERMINATE | 7, TERMINATE | RENDER_ERROR | 7},
                          {ATTR_ERROR | LINK_FAILURE, RENDER_ERROR | ATTR_ERROR | LINK_FAILURE}};
    const int32_t before = bytesCurr();
    int32_t frameBytes = 0;
    for (const Case& c : cases) {
        ZvStatus answer = c.answer;
        EXPECT_EQ(renderFrame(renderer_, &answer), c.expected) << c.answer;
        ASSERT_NE(renderer_->frameCache, nullptr);
        EXPECT_EQ(renderer_->globals.frameCache, renderer_->frameCache);
        // The previous frame's cache is gone: only one cache is held at a time.
        if (frameBytes == 0) frameBytes = bytesCurr() - before;
        // The first frame sets the size of one cache. If the old cache were kept, the second frame
        // would already show about twice that.
        EXPECT_EQ(bytesCurr() - before, frameBytes);
    }
    EXPECT_EQ(renderer_->appValueA, 5);
}

// A render that finds the caller's map in its frame cache and leaves one of
// its own there; the next frame must not see the frame's map any more.
ZvStatus cacheRender(Renderer* renderer, void*) {
    TableCache* frame = renderer->globals.frameCache;
    // The two failures answer different codes, so a failing test tells a caller's map that was not
    // merged from a frame's map that lived on.
    if (findCachedTable(frame, "caller", nullptr) == nullptr) return FAILURE;
    if (findCachedTable(frame, "frame", nullptr) != nullptr) return INVALID_ARGUMENT;
    Table* table = nullptr;
    ZvStatus status = newTable(&table, &renderer->globals.libContext->table, 0);
    if (status != 0) return status;
    status = addCachedTable(frame, "frame", nullptr, table);
    // Drops this function's own reference whether or not the add worked; after a successful add
    // the map stays findable through the cache.
    releaseTable(table);
    return status;
}

TEST_F(RenderFrameTest, CallerCacheIsMergedIntoEveryNewFrameCache) {
    TableCache* caller = nullptr;
    ASSERT_EQ(newTableCache(&caller), 0);
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_->table, 0), 0);
    ASSERT_EQ(addCachedTable(caller, "caller", nullptr, table), 0);
    releaseTable(table);
    renderer_->callerCache = caller;
    renderer_->render = cacheRender;
    EXPECT_EQ(renderFrame(renderer_, nullptr), 0);
    EXPECT_NE(renderer_->frameCache, caller);
    EXPECT_NE(findCachedTable(renderer_->frameCache, "frame", nullptr), nullptr);
    // The second frame answers 0 only if its cache again holds the caller's map and no longer
    // holds the one added by the first frame.
    EXPECT_EQ(renderFrame(renderer_, nullptr), 0);
    EXPECT_EQ(findCachedTable(caller, "frame", nullptr), nullptr);
    // The renderer still points at the caller's cache, so it goes first. Clearing the member keeps
    // the fixture from releasing it a second time.
    releaseObject(&renderer_->header);
    renderer_ = nullptr;
    destroyTableCache(caller);
}

// The setters.
int32_t startCb(OutputSpec*) {
    return 0;
}
int32_t lineCb(OutputSpec*, int32_t, int32_t) {
    return 0;
}
ZvStatus expandCb(Renderer*, void*) {
    return 0;
}
ZvStatus releasedCb(Prim*) {
    return 0;
}

using CallbackTest = RendererTest;

TEST_F(CallbackTest, FrameAndCombineSetters) {
    EXPECT_EQ(setFrameCallbacks(renderer_, startCb, lineCb, startCb), 0);
    EXPECT_EQ(renderer_->frameStart, &startCb);
    EXPECT_EQ(renderer_->lineDone, &lineCb);
    EXPECT_EQ(renderer_->frameEnd, &startCb);
    EXPECT_EQ(setCombineProcs(renderer_, combineOverScaled, combineOver), 0);
    EXPECT_EQ(renderer_->combineLayers, &combineOverScaled);
    EXPECT_EQ(renderer_->combineAlt, &combineOver);
}

// A null argument means "leave as it is" for expand. The user class is registered before the
// setter runs, so the setter has to reach it as well as the built-in classes.
TEST_F(CallbackTest, ReleasedGoesIntoEveryClassAndANullExpandKeepsTheOld) {
    const PrimClassOps ops{};
    int16_t id = 0;
    ASSERT_EQ(registerUserClass(context_, &ops, &id), 0);
    ASSERT_EQ(setExpandCallbacks(renderer_, expandCb, nullptr), 0);
    EXPECT_EQ(renderer_->expand, &expandCb);
    ASSERT_EQ(setExpandCallbacks(renderer_, nullptr, releasedCb), 0);
    EXPECT_EQ(renderer_->expand, &expandCb);
    EXPECT_EQ(renderer_->released, &releasedCb);
    for (int i = 0; i < BUILT_IN_PRIM_CLASSES; ++i)
        EXPECT_EQ(context_->primClasses[i].released, &releasedCb) << i;
    EXPECT_EQ(findPrimClass(context_, id)->released, &releasedCb);
}

TEST_F(CallbackTest, ErrorColorGoesIntoTheErrorProcedure) {
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(errorColor(renderer_, red), 0);
    // The cast holds only because the fake hooks supplied this procedure.
    const auto* proc = reinterpret_cast<const rfix::FakeProc*>(renderer_->errorProc);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(proc->color[i], red[i]);
}

AppCallback kCb = nullFuncZero;

// A missing required callback answers CALLBACK_MISSING: the fifth for scenes, the second for
// lights, the first for attributes and the fourth for geometry. The third light callback and the
// fifth geometry callback may be null.
TEST_F(CallbackTest, DormantSettersCheckTheirRequiredCallbacks) {
    EXPECT_EQ(setSceneCallbacks(renderer_, kCb, kCb, kCb, kCb, nullptr), CALLBACK_MISSING);
    EXPECT_EQ(setSceneCallbacks(renderer_, kCb, kCb, kCb, kCb, kCb), 0);
    EXPECT_EQ(renderer_->sceneRoot(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(setLightCallbacks(renderer_, kCb, nullptr, kCb), CALLBACK_MISSING);
    EXPECT_EQ(setAttrCallbacks(renderer_, nullptr, kCb, kCb), CALLBACK_MISSING);
    EXPECT_EQ(setLightCallbacks(renderer_, nullFuncOne, nullFuncOne, nullptr), 0);
    // The callbacks passed in answer 1, so a 0 here shows that the null one was replaced by a
    // callable default.
    EXPECT_EQ(renderer_->lightEnd(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(setGeomCallbacks(renderer_, kCb, kCb, kCb, nullptr, kCb), CALLBACK_MISSING);
    EXPECT_EQ(setGeomCallbacks(renderer_, nullFuncOne, kCb, kCb, kCb, nullptr), 0);
    EXPECT_EQ(renderer_->geomFifth(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(setAppValueA(renderer_, 7), 0);
    EXPECT_EQ(setAppValueB(renderer_, 8), 0);
    EXPECT_EQ(renderer_->appValueA + renderer_->appValueB, 15);
    LibContext* context = nullptr;
    EXPECT_EQ(getLibContext(renderer_, &context), 0);
    EXPECT_EQ(context, context_);
    int32_t type = -1;
    EXPECT_EQ(getRendererType(renderer_, &type), 0);
    EXPECT_EQ(type, RENDERER_SCANLINE);
}

} // namespace
