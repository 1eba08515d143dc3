// The scene and view exports: a scene made, named, rendered as a wireframe
// into a memory bitmap and picked through the API, and a view that forgets
// its shared real-time camera.
#include <gtest/gtest.h>

#include <limits>

#include "api/SharedCamera.h"
#include "api/cSession.h"
#include "core/cQLOobarray.h"
#include "platform/win32/qlowin.h"
#include "quilo20.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

namespace {
constexpr int32_t kWidth = 160, kHeight = 120;
// The data size for properties that hold an object handle. It follows the pointer width, while
// number properties are set with 4 bytes.
constexpr int32_t kPointer = static_cast<int32_t>(sizeof(void*));

// A scene with a white material 0 and a unit cube seen by a camera a little
// off the axis, through a view over a black memory bitmap.
class SceneExports : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
        ASSERT_EQ(QLO_SceneCreate(session, &scene), QLO_OK);
        ASSERT_NE(scene, nullptr);
        QLOOBJECT white = nullptr;
        ASSERT_EQ(QLO_MaterialCreate(session, nullptr, &white), QLO_OK); // no record
        // With no record given, the material starts without nodes.
        ASSERT_EQ(static_cast<cMaterial*>(white)->GetNodes()->GetSize(), 0);
        CObject* material = static_cast<cMaterial*>(white);
        // TearDown destroys the scene but neither this material nor the cube, as both have been
        // handed over to it.
        static_cast<cScene*>(scene)->GetMaterials()->Add(&material);
        ASSERT_EQ(QLO_GroupCreate(session, &cube), QLO_OK);
        // The part is given a bounding box from -0.5 to 0.5 and no geometry, so the wireframe and
        // the hits in these tests rest on the box alone.
        auto* part = new cPart(1);
        part->GetBBox()->min = Vector3(-0.5f);
        part->GetBBox()->max = Vector3(0.5f);
        static_cast<cGroup*>(cube)->SetPart(part);
        QLOOBJECT root = static_cast<cScene*>(scene)->GetRootGroup();
        ASSERT_EQ(QLO_GroupAddChild(session, root, cube), QLO_OK);
        ASSERT_EQ(QLO_ObjectUpdate(session, scene), QLO_OK);
        // This comes after the cube has been added, so that the root's box takes it in.
        ASSERT_EQ(QLO_GroupUpdateBBox(session, root), QLO_OK);

        ASSERT_EQ(QLO_CameraCreate(session, &camera), QLO_OK);
        // The nearest face of the cube lies at z -0.5, 3.5 units from the eye, so the near
        // distance of 0.5 does not cut it off.
        const Vector3 eye(0.3f, 0.4f, -4.0f);
        const float nearDistance = 0.5f;
        Set(camera, PROPERTY_CAMERA_POSITION, &eye, 12);
        Set(camera, PROPERTY_CAMERA_NEAR, &nearDistance, 4);
        ASSERT_EQ(QLO_FilmpackCreate(session, &view), QLO_OK);
        // The data is the address of the handle, not the handle itself, hence the size of a
        // pointer.
        Set(view, PROPERTY_VIEW_CAMERA, &camera, kPointer);
        SetInt(PROPERTY_VIEW_WIDTH, kWidth);
        SetInt(PROPERTY_VIEW_HEIGHT, kHeight);
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        // The earlier bitmap is kept because it must be selected back before the new one can be
        // deleted.
        oldBitmap = SelectObject(dc, bitmap);
        SetInt(PROPERTY_VIEW_DC, static_cast<int32_t>(dc));
        SetInt(PROPERTY_VIEW_WINDOW, 0x51); // any window: no progress is sent
    }
    // The order matters: the bitmap is taken out of the DC before either is deleted, the view goes
    // before the camera it refers to, and the session ends last because each destroy call uses it.
    // The view may already be null, and destroying null is expected to answer QLO_OK.
    void TearDown() override {
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EXPECT_EQ(QLO_ObjectDestroy(session, view), QLO_OK);
        EXPECT_EQ(QLO_ObjectDestroy(session, camera), QLO_OK);
        EXPECT_EQ(QLO_ObjectDestroy(session, scene), QLO_OK);
        EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    }
    // A failed ASSERT returns from this helper only, and the test carries on. The id is printed to
    // show which property was refused.
    void Set(QLOOBJECT object, int32_t id, const void* data, int32_t size) {
        ASSERT_EQ(QLO_ObjectSetProperty(session, object, id, data, size), QLO_OK) << id;
    }
    void SetInt(int32_t id, int32_t value) { Set(view, id, &value, 4); }
    QLOOBJECT Root() const { return static_cast<cScene*>(scene)->GetRootGroup(); }
    // Reads 160 * 120 = 19200 pixels and counts those with any colour. The mask drops the high
    // byte, which is not part of the colour.
    int LitPixels() const {
        int lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                lit += (GetPixel(dc, x, y) & 0xFFFFFF) != 0 ? 1 : 0;
        return lit;
    }
    // Where the view puts the cube's centre.
    Vector3 CentreOnScreen() {
        // Follows the view's own path: m takes the origin, where the cube is centred, into the
        // camera's space, and ProjectPoint turns that into screen coordinates. The point therefore
        // stays right if the camera or the view size changes.
        Matrix4 m, n;
        auto* film = static_cast<cFilmpack*>(view);
        film->SetupProjection(m, n);
        Vector3 seen, screen;
        m.TransformPoint(Vector3(0.0f), seen);
        film->ProjectPoint(seen, screen);
        return screen;
    }
    int32_t Actions() { return static_cast<cSession*>(session)->GetActionList().GetCount(); }

    QLOSESSION session = nullptr;
    QLOOBJECT scene = nullptr, cube = nullptr, camera = nullptr, view = nullptr;
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ oldBitmap = 0;
};
} // namespace

TEST_F(SceneExports, NewSceneHasARootAndIsRecordedAsCreatedOnlyWhileRecording) {
    for (const int32_t recording : {0, 1}) {
        SCOPED_TRACE(recording);
        QLO_SessionRecordActions(session, recording);
        // The marker is added before the count is taken, so only the creation can change the count
        // afterwards.
        QLO_SessionAddMarker(session, 1);
        const int32_t before = Actions();
        QLOOBJECT made = nullptr;
        ASSERT_EQ(QLO_SceneCreate(session, &made), QLO_OK);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(static_cast<cScene*>(made)->GetRootGroup(), nullptr);
        EXPECT_EQ(static_cast<cScene*>(made)->GetMaterials()->GetSize(), 0);
        // The flag doubles as the expected growth: 0 actions when not recording, 1 when recording.
        EXPECT_EQ(Actions(), before + recording);
        // Without a record the scene belongs to this test. A recorded one is left to the action
        // list, and destroying it here as well would delete it twice.
        if (!recording) {
            EXPECT_EQ(QLO_ObjectDestroy(session, made), QLO_OK);
        }
    }
    // Undoing the recorded creation and dropping the step deletes the scene
    // (the sanitizer build checks that it is deleted once).
    QLO_SessionUndo(session);
    QLO_SessionAddMarker(session, 2);
    QLO_SessionClearActions(session);
    // Recording is switched off again so that the destroy calls in TearDown are not recorded.
    QLO_SessionRecordActions(session, 0);
}

TEST_F(SceneExports, InitStandardNamesTheSceneAndRecordsNothing) {
    // Recording has to be on during the call, or a count of 0 would prove nothing.
    QLO_SessionRecordActions(session, 1);
    EXPECT_EQ(QLO_SceneInitStandard(session, scene), QLO_OK);
    EXPECT_EQ(Actions(), 0);
    QLO_SessionRecordActions(session, 0);
    char name[32] = {};
    ASSERT_EQ(QLO_ObjectGetProperty(session, scene, PROPERTY_NAME, name, sizeof name), QLO_OK);
    EXPECT_STREQ(name, "Standard Scene");
}

TEST_F(SceneExports, WireframeRenderDrawsIntoTheViewsBitmap) {
    SetInt(PROPERTY_VIEW_RENDER_MODE, 3);
    // The bitmap must start out black, otherwise lit pixels after the render would not show that
    // it drew.
    ASSERT_EQ(LitPixels(), 0);
    EXPECT_EQ(QLO_SceneRender(session, scene, Root(), view, 1), QLO_OK);
    EXPECT_GT(LitPixels(), 0);
    // A view without a camera is refused.
    QLOOBJECT none = nullptr;
    // A null handle is passed by its address, so the property is set to null rather than given no
    // data.
    Set(view, PROPERTY_VIEW_CAMERA, &none, kPointer);
    EXPECT_EQ(QLO_SceneRender(session, scene, Root(), view, 1), QLO_ERR_FAILED);
}

TEST_F(SceneExports, HitDetectPt) {
    const Vector3 centre = CentreOnScreen();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Keeps three outcomes apart: this value after a failure, null when nothing is hit, and a list
    // when something is.
    const QLOOBJECT untouched = reinterpret_cast<QLOOBJECT>(0x1);
    struct Case {
        const char* name;
        float point[3];
        int32_t status;
        bool hit;
    };
    // NaN fails every comparison, so a test such as "x < 0 or x > width" would let it through.
    // 1e30 is finite but far too large for a 32-bit pixel coordinate. The corner at 1, 1 is a
    // valid point that lies away from the cube.
    const Case cases[] = {
        {"cube's centre", {centre.x, centre.y, 0.0f}, QLO_OK, true},
        {"empty corner", {1.0f, 1.0f, 0.0f}, QLO_OK, false},
        {"not a number", {nan, centre.y, 0.0f}, QLO_ERR_FAILED, false},
        {"beyond any screen", {centre.x, 1e30f, 0.0f}, QLO_ERR_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT hits = untouched;
        ASSERT_EQ(QLO_SceneHitDetectPt(session, scene, view, c.point, &hits), c.status);
        if (c.status != QLO_OK) {
            EXPECT_EQ(hits, untouched);
        } else if (!c.hit) {
            EXPECT_EQ(hits, nullptr);
        } else {
            ASSERT_NE(hits, nullptr);
            auto* list = static_cast<cQLOobarray*>(hits);
            // One entry only: the root group also encloses the point but is not listed.
            ASSERT_EQ(list->GetSize(), 1);
            cGroup* first = nullptr;
            list->GetAt(0, &first);
            EXPECT_EQ(first, cube);
            // The caller has to destroy the list. The parent check that follows shows that the
            // cube was not deleted or detached with it.
            EXPECT_EQ(QLO_ObjectDestroy(session, hits), QLO_OK); // the cube stays
            EXPECT_EQ(static_cast<cGroup*>(cube)->GetParent(), Root());
        }
    }
    // Without a camera nothing is hit.
    QLOOBJECT none = nullptr;
    Set(view, PROPERTY_VIEW_CAMERA, &none, kPointer);
    // The same point that hit the cube above, so the missing camera is the only reason for a miss.
    // Unlike the render, which fails without a camera, this answers QLO_OK with a null list.
    const float inside[3] = {centre.x, centre.y, 0.0f};
    QLOOBJECT hits = untouched;
    EXPECT_EQ(QLO_SceneHitDetectPt(session, scene, view, inside, &hits), QLO_OK);
    EXPECT_EQ(hits, nullptr);
}

TEST_F(SceneExports, CleanSolidCameraForgetsTheCameraWithoutGivingItBack) {
    // The first reference stands for the view's own. With the second, a wrongly released one would
    // show as a count of 1.
    RwlCamera* shared = AcquireSharedCamera();
    AcquireSharedCamera(); // another view's reference
    ASSERT_EQ(SharedCameraReferences(), 2);
    static_cast<cFilmpack*>(view)->SetSolidCamera(shared);
    EXPECT_EQ(QLO_FilmpackCleanSolidCamera(session, view), QLO_OK);
    EXPECT_EQ(static_cast<cFilmpack*>(view)->GetSolidCamera(), nullptr);
    // Destroyed here and not in TearDown, to check that the destruction does not give the
    // reference back either.
    EXPECT_EQ(QLO_ObjectDestroy(session, view), QLO_OK);
    // Keeps TearDown from destroying the same view again.
    view = nullptr;
    EXPECT_EQ(SharedCameraReferences(), 2);
    // Both references are still counted, so the test has to end the shared camera itself or it
    // would carry over into later tests.
    DestroySharedCamera();
}
