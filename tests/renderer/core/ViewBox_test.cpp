// The view box: projection numbers, depth mapping and attribute pre-scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ViewFixtures.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using DivideByW = CountedMemoryTest;
using SetViewBox = CountedMemoryTest;

// Sends a point on the view axis through divideByW and returns its screen depth. Layout 0 means a
// bare position, so the three floats are all that is touched.
float depthAt(const ViewBox& vb, float z) {
    float v[3] = {0, 0, z};
    divideByW(v, 0, &vb);
    return v[2];
}

TEST_F(SetViewBox, PerspectiveDepthRange) {
    const ViewBox vb = viewfix::perspectiveBox(1.0f, 100.0f);
    EXPECT_EQ(vb.projection, PROJ_PERSPECTIVE);
    // The near plane maps to 1 and the far plane to 32767. Between them depth follows 1 / z, so it
    // is far from linear: z = 10 already lands near 29788 and z = 20 near 31443. Only their order
    // is checked.
    EXPECT_FLOAT_EQ(depthAt(vb, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(depthAt(vb, 100.0f), 32767.0f);
    EXPECT_LT(depthAt(vb, 10.0f), depthAt(vb, 20.0f));
    // The z limits stay in camera units, near 1 and far 100, while the x limit is in pixels.
    EXPECT_EQ(vb.lo[2], 1.0f);
    EXPECT_EQ(vb.hi[0], 100.0f);
    EXPECT_EQ(vb.hi[2], 100.0f);
}

TEST_F(SetViewBox, OrthographicDepthRange) {
    const ViewBox vb = viewfix::orthographicBox(0.0f, 10.0f);
    // Orthographic depth is linear in z: 1 + 32766 * 5 / 10 = 16384, exact in a float.
    EXPECT_EQ(depthAt(vb, 5.0f), 16384.0f);
    EXPECT_EQ(depthAt(vb, 0.0f), 1.0f);
    EXPECT_EQ(depthAt(vb, 10.0f), 32767.0f);
    // 20 world units over 100 pixels.
    EXPECT_FLOAT_EQ(vb.scale[0], 5.0f);
    EXPECT_FLOAT_EQ(vb.scale[1], 5.0f);
}

TEST_F(SetViewBox, PerspectiveScaleFromTheFieldOfView) {
    const OutputSpec s = viewfix::outputSpec(200, 100);
    const Camera c = viewfix::camera(2, 53.13f, 384.0f, 48384.0f);
    ViewBox vb;
    ASSERT_EQ(setViewBox(&vb, &s, &c), 0);
    // The product is half the field of view in radians, about 0.4636, whose tangent is about 0.5,
    // so t is about 2. The scales are half the width and half the height times t, about 200 and
    // 100.
    const float t = 1.0f / std::tan(53.13f * 0.00872663888888889f);
    EXPECT_FLOAT_EQ(vb.scale[0], 100.0f * t);
    EXPECT_FLOAT_EQ(vb.scale[1], 50.0f * t);
    EXPECT_EQ(vb.offset[0], 100.0f);
    EXPECT_EQ(vb.offset[1], 50.0f);
    EXPECT_FLOAT_EQ(vb.aspect, 200.0f * t * 0.5f);
}

TEST_F(SetViewBox, PixelAspectShrinksOneAxis) {
    struct Case {
        float ax, ay;
        int16_t flags;
        float aspect, scaleX, scaleY;
    };
    // Orthographic, 100 x 100 over 20 units: unit scale 5 before the aspect.
    const Case cases[] = {
        {1.0f, 2.0f, 0, 0.5f, 5.0f, 2.5f},
        {2.0f, 1.0f, 0, 0.5f, 2.5f, 5.0f},
        {2.0f, 1.0f, OUTPUT_ASPECT_Y, 2.0f, 5.0f, 10.0f},
        {1.0f, 2.0f, OUTPUT_ASPECT_X, 2.0f, 10.0f, 5.0f},
    };
    // Without a flag the axis with the larger pixel aspect shrinks: 1 to 2 gives y 5 * 0.5 = 2.5.
    // With a flag the named axis is scaled by the ratio instead, and here it grows: 2 to 1 with
    // the y flag gives y 5 * 2 = 10.
    for (const Case& c : cases) {
        OutputSpec s = viewfix::outputSpec(100, 100);
        s.pixelAspectX = c.ax;
        s.pixelAspectY = c.ay;
        s.outputFlags = c.flags;
        const Camera cam = viewfix::camera(1, 20.0f, 0.0f, 10.0f);
        ViewBox vb;
        ASSERT_EQ(setViewBox(&vb, &s, &cam), 0);
        EXPECT_FLOAT_EQ(vb.aspect, c.aspect) << c.ax << " " << c.ay << " " << c.flags;
        EXPECT_FLOAT_EQ(vb.scale[0], c.scaleX) << c.ax << " " << c.ay << " " << c.flags;
        EXPECT_FLOAT_EQ(vb.scale[1], c.scaleY) << c.ax << " " << c.ay << " " << c.flags;
    }
}

TEST_F(SetViewBox, CropWindowComesFromTheWrittenBackFields) {
    OutputSpec s = viewfix::outputSpec(100, 100);
    const Camera c = viewfix::camera(2, 90.0f, 1.0f, 100.0f);
    ViewBox vb;
    ASSERT_EQ(setViewBox(&vb, &s, &c), 0);
    EXPECT_EQ(vb.cropFlag, 0);
    // The same box is set up a second time, so the flag and the window must replace what the first
    // call left.
    s.outputFlags = OUTPUT_CROP;
    s.cropLeft = 10;
    s.cropRight = 60;
    s.cropFirstLine = 20;
    s.cropEndLine = 70;
    ASSERT_EQ(setViewBox(&vb, &s, &c), 0);
    EXPECT_EQ(vb.cropFlag, VIEWBOX_CROP);
    // The window is stored as left, first line, right, end line, not as pairs per axis.
    EXPECT_EQ(vb.crop[0], 10.0f);
    EXPECT_EQ(vb.crop[1], 20.0f);
    EXPECT_EQ(vb.crop[2], 60.0f);
    EXPECT_EQ(vb.crop[3], 70.0f);
}

TEST_F(SetViewBox, OrthographicSizeZeroIsRefused) {
    const OutputSpec s = viewfix::outputSpec(100, 100);
    const Camera c = viewfix::camera(1, 0.0f, 0.0f, 10.0f);
    ViewBox vb;
    // The byte pattern makes any write visible. A view size of 0 would mean dividing by zero for
    // the scale, and the refusal must come before any field of the box is changed.
    std::memset(&vb, 0x5A, sizeof(vb));
    ViewBox before = vb;
    EXPECT_EQ(setViewBox(&vb, &s, &c), INVALID_ARGUMENT);
    EXPECT_EQ(std::memcmp(&vb, &before, sizeof(vb)), 0);
}

TEST_F(DivideByW, PreScalesTheAttributeBlock) {
    const ViewBox persp = viewfix::perspectiveBox(2.0f, 100.0f);
    // Position, normal, uv, colour: the block is the five floats after the normal.
    const int32_t layout = VAR_NORMAL | VAR_UV | VAR_COLOR;
    // The normal holds 7s as markers, because it must come through unscaled while the five floats
    // behind it are multiplied.
    float v[11] = {0, 0, 4, 7, 7, 7, 0.5f, 0.25f, 1, 2, 3};
    divideByW(v, layout, &persp);
    // The factor is near * 32768 / z = 2 * 32768 / 4 = 16384, so the first u of 0.5 becomes 8192.
    const float k = 2.0f * 32768.0f / 4.0f;
    EXPECT_EQ(v[3], 7.0f);
    EXPECT_FLOAT_EQ(v[6], 0.5f * k);
    EXPECT_FLOAT_EQ(v[10], 3.0f * k);

    const ViewBox ortho = viewfix::orthographicBox();
    // With no normal in the layout the block starts right behind the position. The orthographic
    // factor is a constant 256 whatever z is, and x = 0 lands at the middle of the raster, 50.
    float w[6] = {0, 0, 4, 1, 2, 3}; // colour alone
    divideByW(w, VAR_COLOR, &ortho);
    EXPECT_EQ(w[3], 256.0f);
    EXPECT_EQ(w[5], 768.0f);
    EXPECT_EQ(w[0], 50.0f);
}

TEST_F(DivideByW, PerspectiveVertexAtTheEyeIsLeftAlone) {
    const ViewBox vb = viewfix::perspectiveBox();
    // With z = 0 there is nothing to divide by, so neither the position nor the attributes may
    // change.
    float v[5] = {1, 2, 0, 0.5f, 0.5f};
    divideByW(v, VAR_UV, &vb);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 0.5f);
    // Negative zero compares equal to zero, but dividing by it would give infinities of the
    // opposite sign, so it is tried separately.
    float n[3] = {1, 2, -0.0f};
    divideByW(n, 0, &vb);
    EXPECT_EQ(n[0], 1.0f);
}

} // namespace
