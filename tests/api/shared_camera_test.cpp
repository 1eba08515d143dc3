#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/SharedCamera.h"
#include "api_fixture.h"
#include "core/cQLOException.h"
#include "platform/classlib/TryScope.h"
#include "platform/win32/win32_user.h"
#include "quilo20.h"
#include "scene/SharedCameraHooks.h"
#include "scene/cFilmpack.h"

namespace {
class SharedCamera : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SharedCameraHandle(), nullptr);
        ResetEngineLog();
    }
    void TearDown() override {
        DestroySharedCamera();
        rwlTestClearFailures();
    }
};
} // namespace

TEST_F(SharedCamera, ThreeTakersShareOneCameraAndTheLastReleaseDestroysIt) {
    qlowinSetScreenSize(800, 600);
    RwlCamera* a = AcquireSharedCamera();
    RwlCamera* b = AcquireSharedCamera();
    RwlCamera* c = AcquireSharedCamera();
    qlowinSetScreenSize(1024, 768);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(SharedCameraReferences(), 3);
    EXPECT_EQ(EngineCalls(), std::vector<std::string>({"rwlCreateCamera(800,600,0)"}));

    ReleaseSharedCamera(a);
    ReleaseSharedCamera(b);
    EXPECT_EQ(SharedCameraHandle(), c);
    EXPECT_EQ(SharedCameraReferences(), 1);
    ReleaseSharedCamera(c);
    EXPECT_EQ(SharedCameraHandle(), nullptr);
    EXPECT_EQ(SharedCameraReferences(), 0);

    ResetEngineLog();
    EXPECT_EQ(QLO_CameraDestroySolid(nullptr), 0);
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_EQ(SharedCameraReferences(), 0);
}

TEST_F(SharedCamera, DestroySolidForgetsEveryReference) {
    AcquireSharedCamera();
    AcquireSharedCamera();
    ResetEngineLog();
    EXPECT_EQ(QLO_CameraDestroySolid(nullptr), 0);
    EXPECT_EQ(EngineCalls(), std::vector<std::string>({"rwlDestroyCamera()"}));
    EXPECT_EQ(SharedCameraHandle(), nullptr);
    EXPECT_EQ(SharedCameraReferences(), 0);
}

TEST_F(SharedCamera, StaleViewNeitherDestroysANewerCameraNorGoesBelowZero) {
    RwlCamera* old1 = AcquireSharedCamera();
    RwlCamera* old2 = AcquireSharedCamera();
    ASSERT_EQ(QLO_CameraDestroySolid(nullptr), 0);

    // A view that cleaned its copy takes the new camera, which must not
    // share the old address with the views that still hold it.
    RwlCamera* fresh = AcquireSharedCamera();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old1);

    ResetEngineLog();
    ReleaseSharedCamera(old1); // the views that outlived the destroy go
    ReleaseSharedCamera(old2);
    ReleaseSharedCamera(old2); // and one more than there were: still nothing
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_EQ(SharedCameraHandle(), fresh);
    EXPECT_EQ(SharedCameraReferences(), 1);

    ReleaseSharedCamera(fresh);
    EXPECT_EQ(SharedCameraHandle(), nullptr);
    ReleaseSharedCamera(fresh); // after its last reference: nothing
    EXPECT_EQ(SharedCameraReferences(), 0);
}

TEST_F(SharedCamera, NewCameraNeverTakesTheAddressOfOneThatOldViewsHold) {
    // Cameras come and go through the engine's allocator, which likes to hand
    // out a freed address again; a few rounds of destroy-while-held make sure.
    std::vector<RwlCamera*> stale;
    for (int round = 0; round < 16; ++round) {
        RwlCamera* current = AcquireSharedCamera();
        for (RwlCamera* old : stale)
            EXPECT_NE(current, old) << "round " << round;
        stale.push_back(current);
        if (round % 2) ReleaseSharedCamera(AcquireSharedCamera()); // churn the count a little
        ASSERT_EQ(QLO_CameraDestroySolid(nullptr), 0);
    }
    RwlCamera* fresh = AcquireSharedCamera();
    for (RwlCamera* old : stale)
        ReleaseSharedCamera(old);
    EXPECT_EQ(SharedCameraHandle(), fresh);
    EXPECT_EQ(SharedCameraReferences(), 1);
}

TEST_F(SharedCamera, RefusedCreationLeavesCountAndHandleAndTriesAgain) {
    rwlTestSetFailure("rwlCreateCamera", 1);
    CExceptionPtr e = TryScope([] { AcquireSharedCamera(); });
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(cQLOException)));
    EXPECT_EQ(SharedCameraReferences(), 0);
    EXPECT_EQ(SharedCameraHandle(), nullptr);
    rwlTestClearFailures();
    EXPECT_NE(AcquireSharedCamera(), nullptr);
    EXPECT_EQ(SharedCameraReferences(), 1);
}

TEST_F(SharedCamera, TheLinkedLibraryFillsTheViewHooks) {
    EXPECT_EQ(GetSharedCameraHooks().release, &ReleaseSharedCamera);
    EXPECT_EQ(GetSharedCameraHooks().current, &SharedCameraHandle);
}

TEST_F(SharedCamera, AViewGivesItsReferenceBackOnlyWhileItsCameraIsCurrent) {
    RwlCamera* camera = AcquireSharedCamera();
    AcquireSharedCamera(); // a second view keeps the camera alive
    {
        cFilmpack view;
        view.SetSolidCamera(camera);
    }
    EXPECT_EQ(SharedCameraReferences(), 1);
    // A view that outlives the destroy of its camera touches nothing newer.
    RwlCamera* stale = AcquireSharedCamera();
    ASSERT_EQ(QLO_CameraDestroySolid(nullptr), 0);
    RwlCamera* fresh = AcquireSharedCamera();
    {
        cFilmpack view;
        view.SetSolidCamera(stale);
    }
    EXPECT_EQ(SharedCameraHandle(), fresh);
    EXPECT_EQ(SharedCameraReferences(), 1);
}
