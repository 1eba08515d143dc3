#include <gtest/gtest.h>

#include "platform/win32/qlowin.h"
#include "rwl_scene.h"

namespace {
// The pixel (x, y) of a DC, as red, green and blue.
rwltest::Rgb dcPixel(HDC dc, int x, int y) {
    const COLORREF c = GetPixel(dc, x, y);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// A lit cube in front of a blue background, rendered into a 64 x 48 camera.
struct DrawnCube : ::testing::Test {
    void SetUp() override {
        material = rwlCreateMaterial();
        rwlMaterialSetColor(material, 1.0f, 0.5f, 0.0f);
        rwlMaterialSetFactors(material, 1.0f, 0.0f, 0.0f);
        node = rwltest::makeBox(0.5f, material);
        world = rwlCreateWorld();
        rwlWorldAddNode(world, node);
        camera = rwltest::makeCamera(64, 48);
        rwlCameraSetBackground(camera, 0, 0, 1);
        rwltest::renderFrame(world, camera);
    }
    void TearDown() override {
        rwlDestroyNode(node);
        rwlDestroyWorld(world);
        rwlDestroyMaterial(material);
        rwlDestroyCamera(camera);
    }
    RwlMaterial* material;
    RwlNode* node;
    RwlWorld* world;
    RwlCamera* camera;
};
} // namespace

TEST_F(DrawnCube, ImageDCHoldsTheSamePixelsAsTheBitmap) {
    const HDC image = rwlCameraGetImageDC(camera);
    ASSERT_NE(image, 0u);
    // As the mode-5 path does: copy it into a memory DC with BitBlt.
    const HDC target = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(target, 64, 48);
    const HGDIOBJ previous = SelectObject(target, bitmap);
    ASSERT_TRUE(BitBlt(target, 0, 0, 64, 48, image, 0, 0, SRCCOPY));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(rwltest::sameRgb(dcPixel(target, x, y), rwltest::pixelAt(camera, x, y), 0))
                << x << "," << y;
    EXPECT_TRUE(rwltest::sameRgb(dcPixel(target, 32, 24), {255, 128, 0}, 0));
    // The same DC is refreshed by the next call after the next render.
    rwlCameraSetBackground(camera, 1, 1, 1);
    rwltest::renderFrame(world, camera);
    EXPECT_EQ(rwlCameraGetImageDC(camera), image);
    EXPECT_TRUE(rwltest::sameRgb(dcPixel(image, 0, 0), {255, 255, 255}, 0));
    SelectObject(target, previous);
    DeleteObject(bitmap);
    DeleteDC(target);
}

TEST_F(DrawnCube, ShowImageCopiesTheViewportToTheDC) {
    const HDC target = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(target, 64, 48);
    const HGDIOBJ previous = SelectObject(target, bitmap);
    ASSERT_EQ(rwlCameraShowImage(camera, target), 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(rwltest::sameRgb(dcPixel(target, x, y), rwltest::pixelAt(camera, x, y), 0))
                << x << "," << y;
    // A viewport inside the image lands at the DC's top left.
    rwlCameraSetViewport(camera, 20, 10, 30, 20);
    rwlCameraSetBackground(camera, 0, 1, 0);
    rwltest::renderFrame(world, camera);
    ASSERT_EQ(rwlCameraShowImage(camera, target), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_TRUE(rwltest::sameRgb(dcPixel(target, x, y),
                                         rwltest::pixelAt(camera, 20 + x, 10 + y), 0))
                << x << "," << y;
    EXPECT_TRUE(rwltest::sameRgb(dcPixel(target, 15, 10), {255, 128, 0}, 0));
    EXPECT_EQ(rwlCameraShowImage(camera, 0), 0);
    SelectObject(target, previous);
    DeleteObject(bitmap);
    DeleteDC(target);
}
