// The renderer's scene state: camera, matrices, description lists, the
// instance stack and the shading-state pools.
#include <gtest/gtest.h>

#include <cstring>

#include "RendererFixture.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/StatePools.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ZbMatrix.h"

namespace {

using SceneStateTest = RendererTest;

// Setting the same move twice tells the two matrices apart: the combined matrix gathers both steps
// (0.5 + 1 + 1 = 2.5), while the local one holds just the latest.
TEST_F(SceneStateTest, SetMatrixComposesWithWhatTheInstanceHas) {
    float move[16];
    rfix::translation(move, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(renderer_->setMatrix(renderer_, move), 0);
    ASSERT_EQ(renderer_->setMatrix(renderer_, move), 0);
    const float point[3] = {0.5f, 0.0f, 0.0f};
    float seen[3];
    rfix::transform(renderer_->currentInstance->matrix, point, seen);
    // Twice +1 in x, then the view's +16384 in z.
    EXPECT_EQ(seen[0], 2.5f);
    EXPECT_EQ(seen[2], 16384.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(renderer_->currentInstance->localMatrix[i], move[i]);
    float normal[16];
    // The normal matrix must follow the combined matrix, not the local one, so it is compared with
    // the adjunct of the former.
    adjunct(renderer_->currentInstance->matrix, normal);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(renderer_->currentInstance->normalMatrix[i], normal[i]);
}

// A push starts a child with a copy of the parent's matrix. Work on the child must not reach back
// into the parent, and the pop makes the parent current again.
TEST_F(SceneStateTest, PushSetMatrixPopLeavesTheParentUnchanged) {
    InstMarker* root = renderer_->currentInstance;
    float before[16];
    std::memcpy(before, root->matrix, sizeof before);
    ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
    InstMarker* child = renderer_->currentInstance;
    EXPECT_NE(child, root);
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(root->firstChild, child);
    EXPECT_EQ(child->flags, INST_EMPTY);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(child->matrix[i], before[i]);
    float move[16];
    rfix::translation(move, 0.0f, 3.0f, 0.0f);
    renderer_->setMatrix(renderer_, move);
    EXPECT_EQ(child->matrix[13], 3.0f);
    ASSERT_EQ(renderer_->popAttributes(renderer_), 0);
    EXPECT_EQ(renderer_->currentInstance, root);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(root->matrix[i], before[i]);
    // The child stays alive in the parent's child list.
    EXPECT_EQ(child->header.refCount, 1);
    // The same count as in the test below, where nothing was pushed, so a push and its pop leave
    // the root's references balanced.
    EXPECT_EQ(root->header.refCount, 2);
}

// A pop without a matching push is not an error, and it must not drop a reference that the root
// still needs.
TEST_F(SceneStateTest, PopAtTheRootAnswers0AndLeavesTheRootCurrent) {
    InstMarker* root = renderer_->rootInstance;
    EXPECT_EQ(renderer_->popAttributes(renderer_), 0);
    EXPECT_EQ(renderer_->currentInstance, root);
    EXPECT_EQ(root->header.refCount, 2);
}

TEST_F(SceneStateTest, ChildrenShareTheParentsSurfacesUntilReplaced) {
    const char* surfaces[] = {"surface 1", "surface 2"};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, surfaces, 2, nullptr, 0), 0);
    ProcList* rootList = renderer_->currentInstance->surfaceList;
    ASSERT_NE(rootList, nullptr);
    ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
    EXPECT_EQ(renderer_->currentInstance->surfaceList, rootList);
    // Parent and child point at one list and hold a reference each. Replacing the child's list
    // gives back the child's share, which takes the count down to 1.
    EXPECT_EQ(rfix::asFake(rootList)->header.refCount, 2);
    const char* other[] = {"surface 4"};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, other, 1, nullptr, 0), 0);
    EXPECT_NE(renderer_->currentInstance->surfaceList, rootList);
    EXPECT_EQ(rfix::asFake(rootList)->header.refCount, 1);
    // Setting surfaces leaves the light list alone.
    EXPECT_EQ(renderer_->currentInstance->lightDescs, nullptr);
}

TEST_F(SceneStateTest, DescriptionsAreCopiedAndGroupsPassedOn) {
    char texts[4][16] = {"surface 1", "surface 2", "surface 3", "surface 4"};
    const char* pointers[4] = {texts[0], texts[1], texts[2], texts[3]};
    // Group 0 covers texts 0 and 1, and group 1 covers texts 2 and 3.
    const int16_t starts[2] = {0, 2};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, pointers, 4, starts, 2), 0);
    // Overwriting the caller's buffer after the call shows whether the list has text of its own or
    // just the caller's pointer.
    std::strcpy(texts[0], "changed");
    rfix::FakeList* list = rfix::asFake(renderer_->currentInstance->surfaceList);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(list->groupCount, 2);
    EXPECT_EQ(list->starts[1], 2);
    EXPECT_STREQ(list->texts[0], "surface 1");
    EXPECT_NE(list->texts[0], texts[0]);
}

TEST_F(SceneStateTest, FailedListKeepsThePreviousOneAndFreesTheCopies) {
    const char* surfaces[] = {"surface 1"};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, surfaces, 1, nullptr, 0), 0);
    ProcList* kept = renderer_->currentInstance->surfaceList;
    rfix::hookLog().refuseLists = true;
    // Measured after the first list exists, so the kept list is part of the figure and a leaked
    // text copy would show as a difference.
    const int32_t before = bytesCurr();
    // The fake list answers plain NO_MEMORY; the renderer adds the RENDER_ERROR bit on the way
    // out.
    EXPECT_EQ(renderer_->setSurfaces(renderer_, surfaces, 1, nullptr, 0), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(renderer_->setAtmosphere(renderer_, surfaces, 1), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(renderer_->setBackground(renderer_, surfaces, 1), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(renderer_->setLights(renderer_, surfaces, 1, nullptr, 0), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(bytesCurr(), before);
    EXPECT_EQ(renderer_->currentInstance->surfaceList, kept);
    // Switched off first, so that the next refusal comes from the null text and not from the hook.
    rfix::hookLog().refuseLists = false;
    // A missing text is refused the same way.
    const char* holes[] = {"surface 1", nullptr};
    // The first text is valid and the second is null, so a copy of the first must not be left
    // behind.
    EXPECT_EQ(renderer_->setSurfaces(renderer_, holes, 2, nullptr, 0), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(bytesCurr(), before);
}

// Atmosphere and background belong to the renderer and its globals, while lights belong to the
// current instance.
TEST_F(SceneStateTest, AtmosphereBackgroundAndLights) {
    const char* fog[] = {"fog"};
    ASSERT_EQ(renderer_->setAtmosphere(renderer_, fog, 1), 0);
    ASSERT_EQ(renderer_->setBackground(renderer_, fog, 1), 0);
    EXPECT_NE(renderer_->atmosphereList, nullptr);
    EXPECT_NE(renderer_->globals.backgroundList, nullptr);
    // Setting no lights still makes a list with zero texts, which is different from the null
    // lightDescs of an instance whose lights were not set.
    ASSERT_EQ(renderer_->setLights(renderer_, nullptr, 0, nullptr, 0), 0);
    ASSERT_NE(renderer_->currentInstance->lightDescs, nullptr);
    EXPECT_EQ(rfix::asFake(renderer_->currentInstance->lightDescs)->count, 0);
    EXPECT_EQ(rfix::hookLog().rtllBuilds, 0);
    // With renderer flag 4 the instance's light list is rebuilt.
    renderer_->flags |= RENDERER_FLAG_CULL;
    ASSERT_EQ(renderer_->setLights(renderer_, fog, 1, nullptr, 0), 0);
    EXPECT_EQ(rfix::hookLog().rtllBuilds, 1);
}

// The camera.
TEST_F(SceneStateTest, OwnMatrixCameraTakesItsMatrixWhateverItsVectors) {
    Camera* camera = newDefaultCamera();
    camera->flags |= CAMERA_OWN_MATRIX;
    rfix::translation(camera->matrix, 5.0f, 6.0f, 7.0f);
    camera->up[1] = 0.0f; // would be refused without the flag
    ASSERT_EQ(setCamera(renderer_, camera), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(renderer_->viewMatrix[i], camera->matrix[i]);
    // The instance has no matrix of its own yet, so its combined matrix shows the new view
    // directly.
    EXPECT_EQ(renderer_->currentInstance->matrix[12], 5.0f);
    freeCamera(&camera->header);
}

TEST_F(SceneStateTest, PreMatrixGoesInFrontOfTheComputedView) {
    Camera* camera = newDefaultCamera();
    camera->flags |= CAMERA_PRE_MATRIX;
    matIdentity(camera->matrix);
    matScale(camera->matrix, 2.0f, 2.0f, 2.0f);
    ASSERT_EQ(setCamera(renderer_, camera), 0);
    const float point[3] = {1.0f, 0.0f, 0.0f};
    float seen[3];
    rfix::transform(renderer_->viewMatrix, point, seen);
    // The scale acts on the point before the view does: x goes from 1 to 2, and the view's shift
    // of 16384 stays as it is. In the other order z would come out as 32768.
    EXPECT_EQ(seen[0], 2.0f);
    EXPECT_EQ(seen[2], 16384.0f);
    freeCamera(&camera->header);
}

TEST_F(SceneStateTest, LookAtCameraAndTheViewBox) {
    Camera* camera = newDefaultCamera();
    camera->flags = 0; // the second vector is a point
    camera->eye[2] = -100.0f;
    camera->second[2] = 50.0f;
    ASSERT_EQ(setCamera(renderer_, camera), 0);
    const float origin[3] = {0, 0, 0};
    float seen[3];
    rfix::transform(renderer_->viewMatrix, origin, seen);
    // The eye at z = -100 looks towards z = 50, so the origin lies 100 units in front of it.
    EXPECT_EQ(seen[2], 100.0f);
    // The upper corner of the view box matches the 64 x 48 output that the fixture asks for.
    EXPECT_EQ(renderer_->globals.viewBox->hi[0], 64.0f);
    EXPECT_EQ(renderer_->globals.viewBox->hi[1], 48.0f);
    EXPECT_EQ(renderer_->camera.eye[2], -100.0f);
    freeCamera(&camera->header);
}

// A refused camera leaves the camera copy, the matrices, the view box and
// the instance as they were.
TEST_F(SceneStateTest, RefusedCameraChangesNothing) {
    // An accepted camera with an eye of its own comes first, so that falling back to the defaults
    // would be noticed as well as taking over the refused values.
    Camera* base = newDefaultCamera();
    base->eye[2] = -50.0f;
    ASSERT_EQ(setCamera(renderer_, base), 0);
    const Renderer before = *renderer_;
    // The copy of the renderer holds just a pointer to the view box, so the box needs a copy of
    // its own to compare with.
    const ViewBox boxBefore = *renderer_->globals.viewBox;
    float instBefore[16];
    std::memcpy(instBefore, renderer_->currentInstance->matrix, sizeof instBefore);

    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets each row carry
        // its own change to the camera.
        void (*spoil)(Camera*);
        ZvStatus expected;
    };
    // The rows give an up vector parallel to the view direction, a direction of length zero, and a
    // type 1 camera with no size.
    const Case cases[] = {
        {"upAlongView", [](Camera* c) { c->up[1] = 0, c->up[2] = 3; }, INVALID_CAMERA_UP_VECTOR},
        {"zeroDirection", [](Camera* c) { c->second[2] = 0; }, INVALID_CAMERA_VIEW_VECTOR},
        {"orthographicSize0", [](Camera* c) { c->type = 1, c->viewSize = 0; }, INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        Camera* camera = newDefaultCamera();
        // A value found nowhere else: if setCamera copied the camera before checking it, -999
        // would appear in the renderer in place of -50.
        camera->eye[2] = -999.0f;
        c.spoil(camera);
        EXPECT_EQ(setCamera(renderer_, camera), c.expected) << c.name;
        EXPECT_EQ(renderer_->camera.eye[2], -50.0f) << c.name;
        EXPECT_EQ(renderer_->camera.type, before.camera.type) << c.name;
        EXPECT_EQ(std::memcmp(renderer_->viewMatrix, before.viewMatrix, sizeof before.viewMatrix),
                  0);
        EXPECT_EQ(
            std::memcmp(renderer_->normalMatrix, before.normalMatrix, sizeof before.normalMatrix),
            0);
        EXPECT_EQ(std::memcmp(renderer_->globals.viewBox, &boxBefore, sizeof boxBefore), 0);
        EXPECT_EQ(std::memcmp(renderer_->currentInstance->matrix, instBefore, sizeof instBefore),
                  0);
        freeCamera(&camera->header);
    }
    freeCamera(&base->header);
}

// Each field gets a value that differs from the default beforehand, so the checks can tell the
// fields that reset writes from those it leaves. A null camera is accepted and ignored.
TEST(CameraTest, ResetWritesTheDefaultsAndKeepsSizeMatrixAndHeader) {
    Camera camera{};
    camera.header.refCount = 3;
    camera.viewSize = 7.0f;
    camera.matrix[5] = 2.0f;
    camera.type = 1;
    camera.fov = 10.0f;
    resetCamera(&camera);
    resetCamera(nullptr);
    EXPECT_EQ(camera.type, 2);
    EXPECT_EQ(camera.fov, 53.13f);
    EXPECT_EQ(camera.third[2], 1.0f);
    EXPECT_EQ(camera.up[1], 1.0f);
    EXPECT_EQ(camera.viewSize, 7.0f);
    EXPECT_EQ(camera.matrix[5], 2.0f);
    EXPECT_EQ(camera.header.refCount, 3);
}

// The shading-state pools.
TEST_F(SceneStateTest, StatePoolsAreMadeOnFirstUseWithRoomForTheirExtras) {
    // The count of extras is also the index into statePools. Here 29 is accepted, while 30 and -1
    // are refused and leave no pool selected.
    EXPECT_EQ(selectStatePool(renderer_, 30), BAD_NUM_VARS);
    EXPECT_EQ(selectStatePool(renderer_, -1), BAD_NUM_VARS);
    EXPECT_EQ(newPoolShdrContext(renderer_), nullptr); // none selected yet
    ASSERT_EQ(selectStatePool(renderer_, 29), 0);
    BlockMgr* pool = renderer_->statePools[29];
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(renderer_->currentPool, pool);
    EXPECT_EQ(pool->firstCount, 20);
    EXPECT_EQ(pool->growCount, 20);
    // Each extra takes one 4-byte float, so this pool needs at least 29 * 4 = 116 bytes more per
    // block than one without extras.
    EXPECT_GE(pool->blockSize, statePoolBlockSize(0) + 29 * 4);
    // Selecting the same count again must find the pool made before, not replace it.
    ASSERT_EQ(selectStatePool(renderer_, 29), 0);
    EXPECT_EQ(renderer_->statePools[29], pool);

    ShdrContext* context = newPoolShdrContext(renderer_);
    ASSERT_NE(context, nullptr);
    // A pooled context holds a single sample, and its number of extras comes from the pool it was
    // taken from.
    EXPECT_EQ(context->capacity, 1);
    EXPECT_EQ(context->extraCount, 29);
    EXPECT_EQ(context->renderGlobals, &renderer_->globals);
    // Every room lies inside the block and the extras are writable.
    auto* begin = reinterpret_cast<unsigned char*>(context);
    // The arrays are parts of the one block instead of allocations of their own, so each pointer
    // must fall between its two ends.
    auto* end = begin + pool->blockSize;
    for (const void* p :
         {static_cast<const void*>(context->positions), (const void*)context->normals,
          (const void*)context->uv, (const void*)context->colorPairs, (const void*)context->rays,
          (const void*)context->hits, (const void*)context->footprints,
          (const void*)context->extras}) {
        EXPECT_GT(static_cast<const unsigned char*>(p), begin);
        EXPECT_LT(static_cast<const unsigned char*>(p), end);
    }
    for (int i = 0; i < 29; ++i)
        context->extras[i] = static_cast<float>(i);
    // The extras may fill the block to its last byte, so the address just past them may equal the
    // end.
    EXPECT_LE(reinterpret_cast<unsigned char*>(context->extras + 29), end);
    // The whole context goes back as one block. It does not go through freeShdrContext, as its
    // arrays are not separate allocations.
    putBlock(pool, context);
}

} // namespace
