/*
 * Checks that a pick returns the node seen at a pixel, using a root, a group under it and a cube
 * under the group. The fixture builds this scene before a test and tears it down afterwards; its
 * pick helper checks what hits and misses have in common and returns the node for the test to
 * compare. The tests then change the tree, materials, viewport or camera and pick again, and two
 * of them also render, so that picture and pick must agree.
 */
#include <gtest/gtest.h>

#include "rwl_scene.h"

namespace {
constexpr int kW = 80, kH = 60;

struct PickScene : ::testing::Test {
    void SetUp() override {
        world = rwlCreateWorld();
        root = rwlCreateNode(0, 0);
        rwlWorldAddNode(world, root);
        group = rwlCreateNode(0, 0);
        rwlNodeAddChild(root, group);
        cube = rwltest::makeBox(0.5f, nullptr);
        rwlNodeAddChild(group, cube);
        camera = rwltest::makeCamera(kW, kH);
    }
    void TearDown() override {
        // Group and cube get no destroy call of their own, so a test that detaches the group has
        // to add it back before this runs.
        rwlDestroyNode(root);
        rwlDestroyWorld(world);
        rwlDestroyCamera(camera);
    }
    RwlNode* pick(int x, int y, int32_t* hitOut = nullptr) {
        int32_t hit = -1;
        // Neither start value is a valid answer: a miss that left node untouched would return
        // address 1 and fail the caller's comparison with nullptr.
        RwlNode* node = reinterpret_cast<RwlNode*>(1);
        EXPECT_EQ(rwlWorldPick(world, camera, x, y, &hit, &node), 1);
        EXPECT_EQ(hit != 0, node != nullptr);
        if (hitOut) *hitOut = hit;
        return node;
    }
    RwlWorld* world;
    RwlNode *root, *group, *cube;
    RwlCamera* camera;
};
} // namespace

TEST_F(PickScene, CentreHitsTheCubeAndBackgroundHitsNothing) {
    int32_t hit = 0;
    EXPECT_EQ(pick(kW / 2, kH / 2, &hit), cube);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(pick(2, 2, &hit), nullptr);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(pick(-1, 5), nullptr);
    EXPECT_EQ(pick(kW, 5), nullptr);
}

TEST_F(PickScene, PickAgreesWithTheImage) {
    RwlMaterial* white = rwlCreateMaterial();
    rwlMaterialSetFactors(white, 1, 0, 0);
    RwlNode* other = rwltest::makeBox(0.3f, white, false, 1.2f, 0.4f, 0);
    rwlNodeAddChild(group, other);
    rwltest::renderFrame(world, camera);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const rwltest::Rgb c = rwltest::pixelAt(camera, x, y);
            RwlNode* n = pick(x, y);
            // The plain material is white at full ambient 0.3.
            const bool drawn = c.r != 0;
            ASSERT_EQ(drawn, n != nullptr) << x << "," << y;
            if (n) {
                // Ambient 1 makes the other box exactly 255, so a red value between 0 and 255 can
                // only be the cube.
                EXPECT_EQ(c.r == 255, n == other) << x << "," << y;
            }
        }
    rwlDestroyMaterial(white);
}

TEST_F(PickScene, NearestOfTwoIsHit) {
    // This box spans z -2.1 to -1.9, in front of the cube's near face at -0.5.
    RwlNode* front = rwltest::makeBox(0.1f, nullptr, false, 0, 0, -2.0f);
    rwlNodeAddChild(root, front);
    EXPECT_EQ(pick(kW / 2, kH / 2), front);
    rwlDestroyNode(front);
    EXPECT_EQ(pick(kW / 2, kH / 2), cube);
}

TEST_F(PickScene, PickFollowsTheViewport) {
    rwlCameraSetViewport(camera, 20, 10, 40, 30);
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    rwlCameraSetViewWindow(camera, t * 40 / 30, t);
    EXPECT_EQ(pick(20, 15), cube); // viewport centre
    EXPECT_EQ(pick(1, 1), nullptr);
    // Picks count from the viewport's corner: x = 45 is past its width of 40, although image pixel
    // (45, 35) lies within its columns 20 to 59 and rows 10 to 39.
    EXPECT_EQ(pick(45, 35), nullptr); // inside the image, outside the viewport
}

TEST_F(PickScene, DetachedOrRemovedNodesAreNeitherDrawnNorPicked) {
    RwlMaterial* white = rwlCreateMaterial();
    rwlMaterialSetFactors(white, 1, 0, 0);
    for (int i = 0; i < 6; ++i)
        rwlNodeSetPolygonMaterial(cube, i + 1, white);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(rwltest::sameRgb(rwltest::pixelAt(camera, kW / 2, kH / 2), {255, 255, 255}, 0));

    EXPECT_EQ(rwlNodeDetach(group), 1);
    EXPECT_EQ(rwlNodeGetParent(group), nullptr);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(rwltest::sameRgb(rwltest::pixelAt(camera, kW / 2, kH / 2), {0, 0, 0}, 0));
    EXPECT_EQ(pick(kW / 2, kH / 2), nullptr);

    EXPECT_EQ(rwlNodeAddChild(root, group), 1);
    EXPECT_EQ(pick(kW / 2, kH / 2), cube);
    EXPECT_EQ(rwlWorldRemoveNode(world, root), 1);
    EXPECT_EQ(rwlWorldRemoveNode(world, root), 0);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(rwltest::sameRgb(rwltest::pixelAt(camera, kW / 2, kH / 2), {0, 0, 0}, 0));
    EXPECT_EQ(pick(kW / 2, kH / 2), nullptr);
    rwlDestroyMaterial(white);
}

TEST_F(PickScene, CulledBackFacesAreNotPicked) {
    RwlMaterial* culled = rwlCreateMaterial();
    rwlMaterialSetSurfaceFlag(culled, RWL_SURFACE_CULL_BACK, 1);
    for (int i = 0; i < 6; ++i)
        rwlNodeSetPolygonMaterial(cube, i + 1, culled);
    rwlCameraSetPosition(camera, 0, 0, 0); // inside: only back faces around
    EXPECT_EQ(pick(kW / 2, kH / 2), nullptr);
    // Clearing the flag on the same material brings the hit back, which proves that culling caused
    // the miss and not the camera's place.
    rwlMaterialSetSurfaceFlag(culled, RWL_SURFACE_CULL_BACK, 0);
    EXPECT_EQ(pick(kW / 2, kH / 2), cube);
    rwlDestroyMaterial(culled);
}

TEST_F(PickScene, OwnersLeadFromTheHitNodeToItsGroup) {
    int owner = 0;
    rwlNodeSetOwner(group, &owner);
    RwlNode* n = pick(kW / 2, kH / 2);
    while (n && !rwlNodeGetOwner(n))
        n = rwlNodeGetParent(n);
    EXPECT_EQ(n, group);
    EXPECT_EQ(rwlNodeGetOwner(n), &owner);
}
