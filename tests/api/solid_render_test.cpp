// Render modes 4 and 5 through real views: what the engine builds for the
// scene graph, the pixels it draws, the packed bitmap handed to the host,
// picking, the backdrop and the shared camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_memory.h"
#include "refused_allocation.h"
#include "scene/cShaper.h"
#include "solid_scene_fixture.h"

using namespace solid_test;

namespace {
constexpr int32_t kDeviceMode = 16; // the session's device mode: 1 packed images
// The 40 bytes of a BITMAPINFOHEADER, then four bytes a pixel: 40 + 64 * 48 * 4 = 12328. Rows of
// 32-bit pixels need no padding.
constexpr size_t kPackedImageSize = 40 + size_t(kWidth) * kHeight * 4;

std::vector<float> NodeMatrix(RwlNode* node) {
    std::vector<float> m(16);
    rwlNodeGetMatrix(node, m.data());
    return m;
}
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SolidRender : public SolidScene {
  protected:
    void SetDeviceMode(int32_t mode) {
        ASSERT_EQ(QLO_ObjectSetProperty(session, session, kDeviceMode, &mode, 4), QLO_OK);
    }
    // Leaves the view in the solid hit mode. The caller owns the returned array, which is null
    // when nothing was hit.
    cQLOobarray* Pick(SolidView& view, POINT at) {
        view.SetInt(PROPERTY_VIEW_HIT_MODE, HIT_SOLID);
        return scene->HitDetect(view.view.get(), at);
    }
    // Takes the array over and frees it on return, so only the group pointer leaves. A miss gives
    // null; a hit must hold exactly one group.
    cGroup* PickedGroup(SolidView& view, POINT at) {
        std::unique_ptr<cQLOobarray> hits(Pick(view, at));
        if (!hits) return nullptr;
        EXPECT_EQ(hits->GetSize(), 1);
        cGroup* group = nullptr;
        hits->GetAt(0, &group);
        return group;
    }
    // The cube sits at the origin in front of the camera and so covers the centre (32,24), while
    // the corner shows background.
    static constexpr POINT kCentre{kWidth / 2, kHeight / 2};
    static constexpr POINT kCorner{1, 1};
};
} // namespace

TEST_F(SolidRender, TwoRendersBuildOnceAndUpdateForcesARebuild) {
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(cubePart->builds, 1);
    EXPECT_EQ(cubePart->updates, 0);
    RwlNode* node = cube->GetSolidNode();
    ASSERT_NE(node, nullptr);
    // The group's node and the part's node both name the cube group as their owner.
    EXPECT_EQ(rwlNodeGetOwner(node), cube);
    EXPECT_EQ(rwlNodeGetOwner(cube->GetPartNode()), cube);

    rwlTestClearLog();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Calls("rwlCreateNode"), 0);
    EXPECT_EQ(Calls("rwlCreateWorld"), 0);
    EXPECT_EQ(Calls("rwlMatrixLoad"), 2); // the root group and the cube, reloaded
    EXPECT_EQ(cubePart->builds, 1);
    EXPECT_EQ(cubePart->updates, 1);
    EXPECT_EQ(cube->GetSolidNode(), node);

    // The release happens at once, not at the next render: the node pointer is already null on the
    // following line.
    scene->GetRootGroup()->Update();
    EXPECT_EQ(cube->GetSolidNode(), nullptr);
    EXPECT_EQ(cubePart->releases, 1);
    rwlTestClearLog();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Calls("rwlCreateNode"), 3);   // root group, cube group, cube part
    EXPECT_EQ(Calls("rwlCreateMatrix"), 0); // kept through the release
    EXPECT_EQ(cubePart->builds, 2);
}

TEST_F(SolidRender, HiddenSubtreesGiveNoNodesAndAreNotPicked) {
    cube->SetHidden(true);
    auto* child = new cGroup(1);
    // The child is not hidden itself and has a part to show, so its missing node can only come
    // from the hidden parent.
    child->SetPart(new SolidCube);
    cube->AddChild(child);
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(cube->GetSolidNode(), nullptr);
    EXPECT_EQ(child->GetSolidNode(), nullptr);
    EXPECT_EQ(cubePart->builds, 0);
    EXPECT_EQ(Blue(one->Pixel(kCentre.x, kCentre.y)), 255); // only the background
    EXPECT_EQ(PickedGroup(*one, kCentre), nullptr);
}

TEST_F(SolidRender, GroupsBelowALatticeGroupGetTheIdentity) {
    TransformRecord moved{};
    moved.translation = Vector3(1.0f, 2.0f, 3.0f);
    // The record starts out zeroed, so the scale has to be set as well; a scale of 0 would shrink
    // the group to a point.
    moved.scale = Vector3(1.0f);
    cube->SetMatrix(moved, MATRIX_REPLACE);
    cube->SetShaper(new cShaper(1));
    ASSERT_TRUE(cube->GetShaper()->IsEnabled());
    auto* child = new cGroup(1);
    // The child gets a real transform, so reading the identity back shows that it was replaced.
    // The grandchild shows that the rule reaches further than one level.
    child->SetMatrix(moved, MATRIX_REPLACE);
    auto* grandchild = new cGroup(1);
    child->AddChild(grandchild);
    cube->AddChild(child);
    ASSERT_EQ(Render(*one), QLO_OK);
    // The deformer group keeps its own matrix, as the engine takes it: transposed.
    const std::vector<float> own = NodeMatrix(cube->GetSolidNode());
    EXPECT_EQ(own[12], 1.0f); // the translation in the last row
    EXPECT_EQ(own[13], 2.0f);
    EXPECT_EQ(own[14], 3.0f);
    EXPECT_EQ(NodeMatrix(child->GetSolidNode()), kIdentity);
    EXPECT_EQ(NodeMatrix(grandchild->GetSolidNode()), kIdentity);
}

TEST_F(SolidRender, ANonRootGroupIsShownWithoutItsAncestors) {
    // The parent puts the cube far off to the side; rendered on its own the
    // cube's group hangs under the world's root node and shows at the centre.
    TransformRecord away{};
    away.translation = Vector3(50.0f, 0.0f, 0.0f);
    away.scale = Vector3(1.0f);
    scene->GetRootGroup()->SetMatrix(away, MATRIX_REPLACE);
    ASSERT_EQ(Render(*one, cube), QLO_OK);
    EXPECT_EQ(scene->GetRootGroup()->GetSolidNode(), nullptr);
    ASSERT_NE(cube->GetSolidNode(), nullptr);
    // A parent node without an owner is not the node of any group, so the cube hangs directly
    // under the world's root.
    EXPECT_EQ(rwlNodeGetOwner(rwlNodeGetParent(cube->GetSolidNode())), nullptr);
    EXPECT_GT(Red(one->Pixel(kCentre.x, kCentre.y)), 200);
}

TEST_F(SolidRender, ModeFourShowsTheLitCubeOverTheBackground) {
    ASSERT_EQ(Render(*one), QLO_OK);
    const COLORREF centre = one->Pixel(kCentre.x, kCentre.y);
    // A bound and not an exact value, since the shade comes from the lighting: diffuse 0.8 facing
    // the light gives about 0.8 * 255 = 204.
    EXPECT_GT(Red(centre), 200);
    EXPECT_EQ(Green(centre), 0);
    EXPECT_EQ(Blue(centre), 0);
    // A COLORREF keeps red in the low byte and blue in the third, so 0xFF0000 is pure blue.
    EXPECT_EQ(one->Pixel(kCorner.x, kCorner.y), COLORREF(0xFF0000)); // blue
    EXPECT_EQ(one->view->GetMemoryBlock(), HGLOBAL(0));
}

TEST_F(SolidRender, TheEngineShowsTheSceneWhereTheLibrarysProjectionDoes) {
    // An off-centre cube: with x the wrong way round it would show mirrored.
    cube->SetPart(nullptr);
    // Detached first and deleted after, or the group would hold a dead pointer. The fixture's
    // cubePart must not be used from here on.
    delete cubePart;
    // The cube spans x from 1.5 to 2.5 and y from 0.5 to 1.5. It touches neither axis, so an image
    // mirrored either way would put it on pixels that must be background.
    cube->SetPart(new SolidCube(0.5f, Vector3(2.0f, 1.0f, 0.0f)));
    ASSERT_EQ(Render(*one), QLO_OK);
    Matrix4 m, n;
    // The expected pixel comes from the library's own projection, which agrees with the engine's
    // because the fixture sets the aspect for square pixels.
    one->view->SetupProjection(m, n);
    Vector3 seen, at;
    m.TransformPoint(Vector3(2.0f, 1.0f, 0.0f), seen);
    one->view->ProjectPoint(seen, at);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    ASSERT_NE(x, kWidth / 2);
    EXPECT_GT(Red(one->Pixel(x, y)), 200);
    EXPECT_EQ(Blue(one->Pixel(kWidth - 1 - x, y)), 255);
    EXPECT_EQ(Blue(one->Pixel(x, kHeight - 1 - y)), 255);
}

TEST_F(SolidRender, ModeFiveHandsThePixelsOverAsAPackedBitmapOrCopiesThem) {
    ASSERT_EQ(Render(*one), QLO_OK);
    // Both views share the camera but have bitmaps of their own, so the mode 4 image in the first
    // serves as the reference.
    SolidView five(camera.get(), 5);

    SetDeviceMode(1);
    ASSERT_EQ(Render(five), QLO_OK);
    const HGLOBAL block = five.view->GetMemoryBlock();
    ASSERT_NE(block, HGLOBAL(0));
    EXPECT_EQ(GlobalSize(block), kPackedImageSize);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biWidth, kWidth);
    EXPECT_EQ(header.biHeight, kHeight);
    EXPECT_EQ(header.biBitCount, 32);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A positive height means the rows are stored bottom up: pixel (0,0) starts at 40 + 47
            // * 64 * 4 = 12072. The bytes run blue, green, red, hence the reversed indices in the
            // next line.
            const uint8_t* p = bytes + 40 + (size_t(kHeight - 1 - y) * kWidth + x) * 4;
            const COLORREF packed = RGB(p[2], p[1], p[0]);
            // Counted and checked once, so that a wrong image gives one failure and not up to
            // 3072.
            differing += packed != one->Pixel(x, y) ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    GlobalUnlock(block);
    EXPECT_EQ(Blue(five.Pixel(kCentre.x, kCentre.y)), 0); // nothing drawn into the DC

    // The next render leaves a new block; the old one is the host's.
    ASSERT_EQ(Render(five), QLO_OK);
    // The first block is still allocated here, so a new one must have a different handle.
    EXPECT_NE(five.view->GetMemoryBlock(), block);
    EXPECT_EQ(GlobalSize(block), kPackedImageSize);
    GlobalFree(block);
    GlobalFree(five.view->GetMemoryBlock());

    // Through a device context the same pixels are copied.
    SetDeviceMode(0);
    // The view still names the block just freed. Clearing it also lets the check below show that
    // this render leaves no block.
    five.view->SetMemoryBlock(0);
    ASSERT_EQ(Render(five), QLO_OK);
    EXPECT_EQ(five.view->GetMemoryBlock(), HGLOBAL(0));
    differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += five.Pixel(x, y) != one->Pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(SolidRender, AFailedPackedBitmapLeavesNoBlockAndFailsTheRender) {
    SetDeviceMode(1);
    one->SetInt(PROPERTY_VIEW_RENDER_MODE, 5);
    ASSERT_EQ(Render(*one), QLO_OK);
    const HGLOBAL earlier = one->view->GetMemoryBlock();
    ASSERT_NE(earlier, HGLOBAL(0));
    // The size singles out the allocation of the packed bitmap, so the render gets as far as
    // handing its pixels over.
    RefuseNextAllocationOfSize(kPackedImageSize);
    EXPECT_EQ(Render(*one), QLO_ERR_FAILED);
    EXPECT_TRUE(AllocationWasRefused());
    // Starts at -1, so the 0 expected below must have been written by the view.
    int32_t handle = -1;
    one->view->GetProperty(PROPERTY_VIEW_MEMORY, &handle, 4);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(GlobalSize(earlier), kPackedImageSize); // the host's block is untouched
    GlobalFree(earlier);
}

TEST_F(SolidRender, LightsTheEngineDoesNotShowAreNoFailure) {
    // Ambient, directed and switched-off lights answer no engine light.
    cube->AddLight(NewLight(LIGHT_AMBIENT));
    cube->AddLight(NewLight(LIGHT_DIRECTED));
    cLight* off = NewLight(LIGHT_LOCAL);
    off->GetRecord().SetInt(light_field::kFlags, 1);
    cube->AddLight(off);
    ASSERT_EQ(Render(*one), QLO_OK);
    // The cube now carries four lights, and only the fixture's infinite one reaches the engine.
    EXPECT_EQ(Calls("rwlWorldAddLight"), 1);
    EXPECT_GT(Red(one->Pixel(kCentre.x, kCentre.y)), 200);
}

// What the engine refuses: a node, the world or a material fails the render
// and leaves nothing built; a light or a matrix object is left out.
TEST_F(SolidRender, RefusedEngineObjects) {
    struct Case {
        const char* operation;
        int32_t status;
        bool built;
    };
    const Case cases[] = {
        {"rwlCreateWorld", QLO_ERR_FAILED, false},  {"rwlCreateNode", QLO_ERR_FAILED, false},
        {"rwlNodeAddChild", QLO_ERR_FAILED, false}, {"rwlCreateMaterial", QLO_ERR_FAILED, false},
        {"rwlCreateLight", QLO_OK, true},           {"rwlCreateMatrix", QLO_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Releases what the previous round built. Without it the render would reuse its nodes and
        // might never reach the call that is to fail.
        scene->Update();
        rwlTestSetFailure(c.operation, 1);
        EXPECT_EQ(Render(*one), c.status);
        rwlTestClearFailures();
        // The root is checked along with the cube, so a tree that was left half built would show.
        EXPECT_EQ(cube->GetSolidNode() != nullptr, c.built);
        EXPECT_EQ(scene->GetRootGroup()->GetSolidNode() != nullptr, c.built);
    }
    // With everything allowed again the scene renders.
    scene->Update();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_GT(Red(one->Pixel(kCentre.x, kCentre.y)), 200);
}

TEST_F(SolidRender, ARenderNeedsTheViewsDeviceContextWindowAndCamera) {
    for (int id : {PROPERTY_VIEW_DC, PROPERTY_VIEW_WINDOW}) {
        SCOPED_TRACE(id);
        // A new view for each round, so that only one of the two properties is missing at a time.
        SolidView view(camera.get());
        view.SetInt(id, 0);
        EXPECT_EQ(Render(view), QLO_ERR_FAILED);
        // The render gives up before the view holds a reference to the shared camera.
        EXPECT_EQ(view.view->GetSolidCamera(), nullptr);
    }
    SolidView blind(nullptr);
    EXPECT_EQ(Render(blind), QLO_ERR_FAILED);
}

TEST_F(SolidRender, PickingAnswersTheHitGroupAndNothingElsewhere) {
    EXPECT_EQ(Pick(*one, kCentre), nullptr); // no render yet
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(PickedGroup(*one, kCentre), cube);
    EXPECT_EQ(Pick(*one, kCorner), nullptr);
    // The crop rectangle's top left moves the viewport.
    const int32_t crop[4] = {10, 5, 10 + kWidth, 5 + kHeight};
    one->view->SetProperty(PROPERTY_VIEW_CROP, crop, 16);
    // With the crop's corner at (10,5), the cube drawn at (32,24) is found at (42,29). No new
    // render is needed for the move.
    EXPECT_EQ(PickedGroup(*one, POINT{kCentre.x + 10, kCentre.y + 5}), cube);
}

TEST_F(SolidRender, PickingACompositePartAnswersTheHostsGroup) {
    auto* composite = new CompositeCube;
    cube->SetPart(nullptr);
    delete cubePart;
    cube->SetPart(composite);
    ASSERT_EQ(Render(*one), QLO_OK);
    // The cube that is drawn belongs to the composite's inner group, yet the pick has to name the
    // group that holds the composite.
    EXPECT_EQ(PickedGroup(*one, kCentre), cube);
    EXPECT_EQ(composite->Inner()->GetSolidNode(), nullptr); // built with keep off
}

TEST_F(SolidRender, CameraSetUpFollowsTheViewsCamera) {
    ASSERT_EQ(Render(*one), QLO_OK);
    // Compared as text, so the sign of zero counts: the eye's x of 0 arrives as -0, because x is
    // turned round on its way to the engine.
    const std::vector<std::string> calls = CallsNamed("rwlCameraSetPosition");
    EXPECT_EQ(calls,
              std::vector<std::string>({"rwlCameraSetPosition(-0.000000,0.000000,-10.000000)"}));
    // The field of view applies to the shorter side, and the longer one grows with the aspect. For
    // 53.13 degrees, tan(26.565) = 0.5, so 640 by 480 gives a half height of 0.5 and a half width
    // of 0.5 * 640 / 480 = 0.6667. At 90 degrees on a square view both are tan(45) = 1.
    struct Case {
        int32_t width, height;
        float fov, halfWidth, halfHeight;
    };
    const Case cases[] = {
        {640, 480, 53.13f, 0.6667f, 0.5f},
        {480, 640, 53.13f, 0.5f, 0.6667f},
        {100, 100, 90.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        one->SetInt(PROPERTY_VIEW_WIDTH, c.width);
        one->SetInt(PROPERTY_VIEW_HEIGHT, c.height);
        camera->SetProperty(PROPERTY_CAMERA_FOV, &c.fov, 4);
        // Emptied in each round, so that exactly one view window call is left to read.
        rwlTestClearLog();
        ASSERT_EQ(Render(*one), QLO_OK);
        const std::vector<std::string> window = CallsNamed("rwlCameraSetViewWindow");
        ASSERT_EQ(window.size(), 1u);
        float w = 0.0f, h = 0.0f;
        // The log holds text, so the numbers are read back and compared with a tolerance; a result
        // of 2 means both were found.
        ASSERT_EQ(std::sscanf(window[0].c_str(), "rwlCameraSetViewWindow(%f,%f)", &w, &h), 2);
        EXPECT_NEAR(w, c.halfWidth, 1e-4f);
        EXPECT_NEAR(h, c.halfHeight, 1e-4f);
        EXPECT_EQ(CallsNamed("rwlCameraSetViewport"),
                  std::vector<std::string>({"rwlCameraSetViewport(0,0," + std::to_string(c.width) +
                                            "," + std::to_string(c.height) + ")"}));
    }
}
