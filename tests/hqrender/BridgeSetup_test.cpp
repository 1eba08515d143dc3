// How the bridge describes a render to its renderers: output descriptor,
// camera block, passes and their options, and what it refuses before any
// pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "BridgeFixture.h"
#include "hqrender/cLumraRender.h"
#include "hqrender/cLumraRenderData.h"
#include "image/cPixmap.h"
#include "renderer/core/Renderer.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

using namespace bridge_test;

namespace {
// A scene whose root holds one part of a unit box, so shadows can run.
std::unique_ptr<cScene> BoxScene() {
    std::unique_ptr<cScene> scene(NewScene());
    AddGroup(scene->GetRootGroup(), new TestPart(Box(-1, -1, -1, 1, 1, 1)));
    // The root's box has to take in the part before a render: with an empty root box the shadow
    // map options give no depth pre-pass.
    scene->GetRootGroup()->UpdateBBox();
    return scene;
}

// Tests that render use this fixture, so that the recording renderers stand in; the BridgeModes
// tests call plain functions and need none.
class BridgeSetup : public RecordingTest {};
} // namespace

TEST(BridgeModes, RenderModesGiveOutputModeAndEdgeSubsamples) {
    struct Case {
        int32_t mode;
        int16_t output, subsamples;
    };
    // Modes 6 to 11 have the entries shown; 0 and 12, on either side of that range, get the same 1
    // and 1 as mode 6.
    const Case cases[] = {{6, 1, 1},  {7, 1, 1},  {8, 2, 2}, {9, 3, 2},
                          {10, 4, 3}, {11, 5, 3}, {0, 1, 1}, {12, 1, 1}};
    for (const Case& c : cases) {
        const OutputModeEntry e = OutputModeOf(c.mode);
        EXPECT_EQ(e.outputMode, c.output) << c.mode;
        EXPECT_EQ(e.edgeSubsamples, c.subsamples) << c.mode;
    }
}

TEST(BridgeModes, MainPassFlagsFollowOptionsAndRayTracing) {
    struct Case {
        int32_t options, rayTrace, flags;
    };
    // Without ray tracing, bit 0 wins over bit 1, so 3 gives 1, and bit 2 has no effect, so 4
    // gives 0. With ray tracing, bits 0 and 1 drop out and 0x10 is set, to which bit 2 adds 8: 7
    // gives 0x18.
    const Case cases[] = {{0, 0, 0},    {1, 0, 1},    {2, 0, 2},    {3, 0, 1},    {4, 0, 0},
                          {0, 1, 0x10}, {1, 1, 0x10}, {4, 1, 0x18}, {7, 1, 0x18}, {2, 1, 0x10}};
    for (const Case& c : cases)
        EXPECT_EQ(MainPassFlags(c.options, c.rayTrace), c.flags) << c.options << " " << c.rayTrace;
}

TEST(BridgeModes, OnlyDegenerateGeometryIsForgiven) {
    // An answer of 0 means forgiven. Adding RENDER_ERROR to the degenerate status does not change
    // that.
    EXPECT_EQ(forgiveDegenerate(DEGENERATE_GEOMETRY, nullptr), 0);
    EXPECT_EQ(forgiveDegenerate(DEGENERATE_GEOMETRY | RENDER_ERROR, nullptr), 0);
    EXPECT_EQ(forgiveDegenerate(NO_MEMORY, nullptr), 1);
    // The product is zero, so the status tried is DEGENERATE_GEOMETRY + 1: a neighbouring value
    // must not be forgiven.
    EXPECT_EQ(forgiveDegenerate(DEGENERATE_GEOMETRY + 0x10000 * 0 + 1, nullptr), 1);
}

TEST_F(BridgeSetup, DescriptorTakesSizeAspectModeAndCrop) {
    struct Case {
        const char* name;
        int32_t rect[4];
        bool crop;
        int16_t x, y, w, h;
    };
    // The rectangle is left, top, right, bottom, with right and bottom exclusive: {10, 20, 110,
    // 70} gives a crop at 10, 20 of 110 - 10 = 100 by 70 - 20 = 50. One that equals the image sets
    // no crop flag, and the crop fields are then not looked at.
    const Case cases[] = {
        {"rectangle of the image: no crop", {0, 0, 200, 100}, false, 0, 0, 0, 0},
        {"inner rectangle", {10, 20, 110, 70}, true, 10, 20, 100, 50},
        {"same width, fewer rows", {0, 10, 200, 60}, true, 0, 10, 200, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared and its list grows with each render, so it is emptied for every
        // case; otherwise made[0] would still be the first case's renderer.
        recorder() = Recorder{};
        std::unique_ptr<cScene> scene(NewScene());
        cFilmpack view;
        SetView(view, 9, 200, 100);
        SetRectangle(view, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        // The two aspects differ, so swapping x and y would show.
        const float aspect[2] = {2.0f, 0.5f};
        view.SetProperty(PROPERTY_VIEW_ASPECT_X, &aspect[0], 4);
        view.SetProperty(PROPERTY_VIEW_ASPECT_Y, &aspect[1], 4);
        ASSERT_EQ(RenderScene(*scene, view), 0);
        ASSERT_EQ(recorder().made.size(), 1u);
        const Made& m = recorder().made[0];
        EXPECT_EQ(m.type, 1);
        EXPECT_EQ(m.output.width, 200);
        EXPECT_EQ(m.output.height, 100);
        EXPECT_EQ(m.output.pixelAspectX, 2.0f);
        EXPECT_EQ(m.output.pixelAspectY, 0.5f);
        // View mode 9 gives output mode 3 with 2 edge subsamples, as in the mode table above.
        EXPECT_EQ(m.output.outputMode, 3);
        EXPECT_EQ(m.output.edgeSubsamples, 2);
        EXPECT_EQ((m.output.outputFlags & OUTPUT_CROP) != 0, c.crop);
        // With the crop bit masked out nothing may remain, so a stray flag fails here.
        EXPECT_EQ(m.output.outputFlags & ~OUTPUT_CROP, 0);
        if (c.crop) {
            EXPECT_EQ(m.output.cropX, c.x);
            EXPECT_EQ(m.output.cropY, c.y);
            EXPECT_EQ(m.output.cropWidth, c.w);
            EXPECT_EQ(m.output.cropHeight, c.h);
        }
        EXPECT_NE(m.output.rowBuffer, nullptr); // the render's own, gone with it
    }
}

TEST_F(BridgeSetup, PassesAndTheirOptions) {
    struct Case {
        const char* name;
        int32_t options, rayTrace;
        bool emptyRoot;
        std::vector<std::pair<int32_t, std::string>> passes;
    };
    // Each pass is a renderer type and its option text: type 2 is the depth pre-pass, type 1 the
    // main pass. The flags are the main pass flags in decimal, so 0x10 reads 16 and 0x18 reads 24.
    // Ray depth and threshold are not set by this test, so 4 and 0.2 are what a view gives without
    // them.
    const Case cases[] = {
        {"shadow maps: a depth pre-pass",
         1,
         0,
         false,
         {{2, "flags=1"}, {1, "flags=1 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
        {"shadow volumes give way to maps",
         3,
         0,
         false,
         {{2, "flags=1"}, {1, "flags=1 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
        {"shadow volumes alone",
         2,
         0,
         false,
         {{1, "flags=2 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
        {"ray tracing: no pre-pass",
         1,
         1,
         false,
         {{1, "flags=16 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
        {"ray tracing with bit 2",
         5,
         1,
         false,
         {{1, "flags=24 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
        {"empty root box: no pre-pass",
         1,
         0,
         true,
         {{1, "flags=1 rayTreeDepth=4 rayTracePruningThreshold=0.2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder() = Recorder{};
        // Both branches must have one type, so BoxScene gives up its pointer and the new
        // unique_ptr takes ownership in either case.
        std::unique_ptr<cScene> scene(c.emptyRoot ? NewScene() : BoxScene().release());
        cFilmpack view;
        SetView(view, 10, 40, 30);
        SetInt(view, PROPERTY_VIEW_RENDER_OPTIONS, c.options);
        SetInt(view, PROPERTY_VIEW_RAY_TRACE, c.rayTrace);
        ASSERT_EQ(RenderScene(*scene, view), 0);
        // The count must match before the loop indexes made, which would otherwise run past its
        // end.
        ASSERT_EQ(recorder().made.size(), c.passes.size());
        for (size_t i = 0; i < c.passes.size(); ++i) {
            EXPECT_EQ(recorder().made[i].type, c.passes[i].first) << i;
            EXPECT_EQ(recorder().made[i].options, c.passes[i].second) << i;
        }
    }
}

TEST_F(BridgeSetup, PrePassHasNoOutputAndTheMainPassGetsItBack) {
    std::unique_ptr<cScene> scene = BoxScene();
    cFilmpack view;
    SetView(view, 10, 40, 30);
    // A 20 by 20 crop out of 40 by 30, so the main pass has a crop flag to get back after the
    // pre-pass ran with none.
    SetRectangle(view, 5, 5, 25, 25);
    SetInt(view, PROPERTY_VIEW_RENDER_OPTIONS, 1);
    const float threshold = 0.35f;
    view.SetProperty(PROPERTY_VIEW_RAY_THRESHOLD, &threshold, 4);
    SetInt(view, PROPERTY_VIEW_RAY_DEPTH, 7);
    ASSERT_EQ(RenderScene(*scene, view), 0);
    ASSERT_EQ(recorder().made.size(), 2u);
    // Renderers are noted in the order they are made, so index 0 is the pre-pass and index 1 the
    // main pass.
    const OutputSpec& pre = recorder().made[0].output;
    EXPECT_EQ(pre.outputMode, 0);
    EXPECT_EQ(pre.outputFlags, 0);
    EXPECT_EQ(pre.rowBuffer, nullptr);
    const OutputSpec& main = recorder().made[1].output;
    EXPECT_EQ(main.outputMode, 4);
    EXPECT_EQ(main.outputFlags, OUTPUT_CROP);
    EXPECT_NE(main.rowBuffer, nullptr);
    // The threshold is written with one decimal. The float nearest to 0.35 lies slightly below it,
    // about 0.34999999, so the text reads 0.3 and not 0.4.
    EXPECT_EQ(recorder().made[1].options, "flags=1 rayTreeDepth=7 rayTracePruningThreshold=0.3");
    // Both passes hand over the scene; the pre-pass has no fog or background.
    EXPECT_EQ(recorder().CallsOf(0, "marker").size(), 1u);
    EXPECT_EQ(recorder().CallsOf(1, "marker").size(), 1u);
}

TEST_F(BridgeSetup, CameraBlockFromTheViewCamera) {
    std::unique_ptr<cScene> scene = BoxScene();
    cCamera camera(1);
    // The eye, target and extra vector have distinct components, so a mixed-up field or axis in
    // the block fails the comparison.
    const float eye[3] = {1, 2, -30}, target[3] = {0.5f, 1, 0}, vector[3] = {4, 5, 6};
    // This up vector is not at right angles to the view direction, so a block that merely copied
    // it would fail below.
    const float up[3] = {0, 1, 0.2f}, fov = 35.0f, nearDist = 2.5f;
    camera.SetProperty(PROPERTY_CAMERA_POSITION, eye, 12);
    camera.SetProperty(PROPERTY_CAMERA_TARGET, target, 12);
    camera.SetProperty(PROPERTY_CAMERA_VECTOR, vector, 12);
    camera.SetProperty(PROPERTY_CAMERA_UP, up, 12);
    camera.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
    camera.SetProperty(PROPERTY_CAMERA_NEAR, &nearDist, 4);
    cFilmpack view;
    SetView(view, 6, 40, 30);
    // The property's value is the pointer itself, so the address of a pointer variable is passed
    // with the pointer's size. The camera must outlive the render.
    cCamera* cameraPointer = &camera;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &cameraPointer, sizeof cameraPointer);
    ASSERT_EQ(RenderScene(*scene, view), 0);
    ASSERT_EQ(recorder().made.size(), 1u);
    const Camera& c = recorder().made[0].camera;
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.flags, 0x1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.eye[i], eye[i]);
        EXPECT_EQ(c.second[i], target[i]);
        EXPECT_EQ(c.third[i], vector[i]);
    }
    // The up vector made orthogonal to the view direction.
    Vector3 d, u;
    // The expected up vector comes from the camera's own axes; the dot product below then checks
    // separately that it is orthogonal to the direction.
    camera.GetViewAxes(d, u);
    EXPECT_EQ(c.up[0], u.x);
    EXPECT_EQ(c.up[1], u.y);
    EXPECT_EQ(c.up[2], u.z);
    EXPECT_NEAR(d.Dot(Vector3(c.up[0], c.up[1], c.up[2])), 0.0f, 1e-6f);
    EXPECT_EQ(c.fov, fov);
    EXPECT_EQ(c.nearDist, nearDist);
    // The test sets no far distance and the unit box is only about 30 away, so the far plane stays
    // at this value instead of moving to the box.
    EXPECT_EQ(c.farDist, 48384.0f);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(c.matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(BridgeSetup, FarPlaneReachesTheRootBoxUnlessTheCameraFixesIt) {
    std::unique_ptr<cScene> scene(NewScene());
    AddGroup(scene->GetRootGroup(), new TestPart(Box(-1, -1, 0, 1, 1, 60000)));
    scene->GetRootGroup()->UpdateBBox();
    cCamera camera(1);
    const float eye[3] = {0, 0, -100}, target[3] = {0, 0, 0};
    camera.SetProperty(PROPERTY_CAMERA_POSITION, eye, 12);
    camera.SetProperty(PROPERTY_CAMERA_TARGET, target, 12);
    cFilmpack view;
    SetView(view, 6, 20, 20);
    cCamera* cameraPointer = &camera;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &cameraPointer, sizeof cameraPointer);
    ASSERT_EQ(RenderScene(*scene, view), 0);
    // The box ends at z 60000 and the eye stands at z -100 looking along +z, so the far plane has
    // to reach 60100, beyond the 48384 seen with a small scene.
    EXPECT_NEAR(recorder().made[0].camera.farDist, 60100.0f, 1.0f);
    const float fixedFar = 500.0f;
    const int32_t fixed = 1;
    // A far distance of 500 cuts deep into the box, so finding it unchanged shows that the fixed
    // flag stops the extension.
    camera.SetProperty(PROPERTY_CAMERA_FAR, &fixedFar, 4);
    camera.SetProperty(PROPERTY_CAMERA_FIXED_FAR, &fixed, 4);
    // The first render's entry is dropped so that made[0] is the second one. The view still points
    // at the same camera, so the changes need no new call on the view.
    recorder().made.clear();
    ASSERT_EQ(RenderScene(*scene, view), 0);
    EXPECT_EQ(recorder().made[0].camera.farDist, 500.0f);
}

TEST_F(BridgeSetup, NoCameraGivesTheRenderersDefault) {
    std::unique_ptr<cScene> scene = BoxScene();
    cFilmpack view;
    SetView(view, 6, 20, 20);
    ASSERT_EQ(RenderScene(*scene, view), 0);
    const Camera& c = recorder().made[0].camera;
    EXPECT_EQ(c.eye[0], 0.0f);
    EXPECT_EQ(c.eye[1], 0.0f);
    // With no camera in the view the eye lies on the z axis at -16384, not at the origin.
    EXPECT_EQ(c.eye[2], -16384.0f);
}

TEST_F(BridgeSetup, ViewsThatCannotBeRenderedAreRefusedBeforeAnyPass) {
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t pixmapWidth, pixmapHeight;
        int32_t cropSized;
        int32_t rect[4];
        int32_t conversion;
    };
    // Crop-sized pixmaps are measured from the crop's corner: starting at 10, a width of 15 ends
    // at 25, past the 20 pixels of the row, and a crop of 5 rows does not fit 4. A height of 40000
    // exceeds the signed 16-bit limit of 32767. The two extreme rectangles have differences that
    // do not fit 32 bits, such as 2000000000 - (-2000000000).
    const Case cases[] = {
        {"no width", 0, 10, 0, 0, 0, {0, 0, 0, 10}, 0},
        {"too high for 16 bits", 10, 40000, 0, 0, 0, {0, 0, 10, 40000}, 0},
        {"pixmap wider than the image", 20, 10, 30, 10, 0, {0, 0, 20, 10}, 0},
        {"pixmap with too few rows", 20, 10, 20, 9, 0, {0, 0, 20, 10}, 0},
        {"crop-sized pixmap past the row's end", 20, 10, 15, 5, 1, {10, 0, 20, 5}, 0},
        {"crop rows past a crop-sized pixmap", 20, 10, 10, 4, 1, {0, 0, 10, 5}, 0},
        {"crop starting left of the image", 20, 10, 10, 5, 1, {-1, 0, 9, 5}, 0},
        {"rectangle far past 16 bits", 20, 10, 0, 0, 0, {-2000000000, 0, 2000000000, 10}, 0},
        {"rectangle at the ends of 32 bits",
         20,
         10,
         0,
         0,
         0,
         {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
         0},
        {"grey levels into 8 bits without a ramp", 20, 10, 20, 10, 0, {0, 0, 20, 10}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder() = Recorder{};
        std::unique_ptr<cScene> scene = BoxScene();
        // The view gets a real window so that a message sent before the refusal would be noted and
        // fail the test.
        HostWindow host;
        cFilmpack view;
        SetView(view, 6, c.width, c.height);
        SetRectangle(view, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        SetInt(view, PROPERTY_VIEW_WINDOW, static_cast<int32_t>(host.Handle()));
        std::unique_ptr<cPixmap> out;
        // A pixmap width of 0 marks a case without an output pixmap; the view then has none to
        // check.
        if (c.pixmapWidth > 0) {
            out.reset(new cPixmap(1, c.conversion == 2 ? 8 : 32, c.pixmapWidth, c.pixmapHeight, 0));
            cPixmap* p = out.get();
            view.SetProperty(PROPERTY_VIEW_OUTPUT1, &p, sizeof p);
            SetInt(view, PROPERTY_VIEW_OUTPUT1_CONVERSION, c.conversion);
            SetInt(view, PROPERTY_VIEW_OUTPUT1_CROP_SIZED, c.cropSized);
        }
        // -10000 means that an exception came out. The checks after it show that the refusal came
        // before a renderer was made or the host was told.
        EXPECT_EQ(RenderScene(*scene, view), -10000);
        EXPECT_TRUE(recorder().made.empty());
        EXPECT_TRUE(host.messages.empty());
        if (out) {
            // A refused view must not leave its pixmap in the converting state.
            EXPECT_FALSE(out->IsConverting());
        }
    }
}
