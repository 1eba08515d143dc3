/*
 * Checks the bitmap a camera hands out, a 40-byte header followed directly by 32-bit pixels.
 * Header fields and row order are read from the raw bytes, while the fill colour goes through
 * rwltest::pixelAt. The last test covers the sizes for which no camera may be created at all.
 */
#include <gtest/gtest.h>

#include "rwl_scene.h"

using rwltest::readLe32;

namespace {
// Joins the bytes one at a time, low byte first, so neither the host's byte order nor the
// alignment of p matters; 0x20 0x00 gives 32.
uint16_t readLe16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}
} // namespace

TEST(CameraImage, IsAPackedBitmapOfTheCameraSize) {
    const struct { int w, h; } sizes[] = {{1, 1}, {3, 2}, {64, 48}, {17, 5}};
    for (const auto& s : sizes) {
        RwlCamera* camera = rwlCreateCamera(s.w, s.h, 0);
        ASSERT_NE(camera, nullptr);
        const auto* dib = static_cast<const unsigned char*>(rwlCameraGetImage(camera));
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(readLe32(dib), 40u);
        EXPECT_EQ(int32_t(readLe32(dib + 4)), s.w);
        EXPECT_EQ(int32_t(readLe32(dib + 8)), s.h); // positive: rows bottom-up
        EXPECT_EQ(readLe16(dib + 12), 1);
        EXPECT_EQ(readLe16(dib + 14), 32);
        EXPECT_EQ(readLe32(dib + 16), 0u);
        EXPECT_EQ(readLe32(dib + 32), 0u); // no colour table
        // The caller's size rule: header + ((bits x width + 31) / 32) x height x 4.
        const uint32_t stride = (32u * uint32_t(s.w) + 31) / 32 * 4;
        // At 32 bits a pixel a row never needs padding, even at odd widths: for 17 pixels (544 +
        // 31) / 32 x 4 = 68 = 17 x 4.
        EXPECT_EQ(stride, uint32_t(s.w) * 4);
        EXPECT_EQ(readLe32(dib + 20), stride * uint32_t(s.h));
        // The size counts header and pixels together: 3 x 2 gives 40 + 12 x 2 = 64 bytes.
        EXPECT_EQ(rwlCameraGetImageSize(camera), int32_t(40 + stride * uint32_t(s.h)));
        rwlDestroyCamera(camera);
    }
}

TEST(CameraImage, RowsRunFromTheBottomUp) {
    // A red quad over the top half of the view, on a black background.
    RwlCamera* camera = rwltest::makeCamera(8, 6);
    RwlMaterial* red = rwlCreateMaterial();
    rwlMaterialSetColor(red, 1, 0, 0);
    rwlMaterialSetFactors(red, 1, 0, 0);
    RwlNode* quad = rwlCreateNode(4, 1);
    // The lower edge lies at y = 0 and the other edges far outside the view, so only the upper
    // rows turn red.
    rwlNodeAddVertex(quad, -100, 0, 1);
    rwlNodeAddVertex(quad, -100, 100, 1);
    rwlNodeAddVertex(quad, 100, 100, 1);
    rwlNodeAddVertex(quad, 100, 0, 1);
    const int32_t v[4] = {1, 2, 3, 4};
    rwlNodeSetPolygonMaterial(quad, rwlNodeAddPolygon(quad, 4, v), red);
    RwlWorld* world = rwlCreateWorld();
    rwlWorldAddNode(world, quad);
    rwltest::renderFrame(world, camera);
    const auto* dib = static_cast<const unsigned char*>(rwlCameraGetImage(camera));
    const unsigned char* firstStored = dib + 40;            // the bottom row
    // Five rows of eight 4-byte pixels are skipped, 160 bytes after the header.
    const unsigned char* lastStored = dib + 40 + 5 * 8 * 4; // the top row
    EXPECT_EQ(firstStored[2], 0);
    EXPECT_EQ(lastStored[0], 0);   // blue
    EXPECT_EQ(lastStored[1], 0);   // green
    EXPECT_EQ(lastStored[2], 255); // red
    EXPECT_EQ(lastStored[3], 0);
    rwlDestroyNode(quad);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(red);
    rwlDestroyCamera(camera);
}

TEST(CameraImage, ClearFillsTheBackgroundColour) {
    RwlCamera* camera = rwlCreateCamera(4, 3, 0);
    // A channel of 0.5 is 127.5 of 255 and is expected to round up to 128.
    rwlCameraSetBackground(camera, 1.0f, 0.5f, 0.0f);
    rwlCameraClear(camera);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(rwltest::sameRgb(rwltest::pixelAt(camera, x, y), {255, 128, 0}, 0));
    rwlDestroyCamera(camera);
}

TEST(CameraImage, RefusesSizesItCannotHold) {
    // The last two sizes overflow 32-bit arithmetic: a row of 1 << 30 pixels takes 2^32 bytes,
    // which would wrap to 0 and pass for a tiny image.
    const struct {
        int w, h;
    } sizes[] = {{0, 10}, {10, 0}, {-1, 5}, {100000, 100000}, {1 << 30, 2}};
    for (const auto& s : sizes)
        EXPECT_EQ(rwlCreateCamera(s.w, s.h, 0), nullptr) << s.w << "x" << s.h;
}
