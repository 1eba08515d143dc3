// Inverse projection, 1/w factors and texture rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ViewFixtures.h"
#include "renderer/core/ClipInfo.h"
#include "renderer/core/ConeTrace.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewClip.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace {

using ConeTrace = CountedMemoryTest;

using ClipInfoTest = CountedMemoryTest;

// A clip info for the view box with the camera's view matrix.
ClipInfo* clipInfoFor(const ViewBox& vb, const Camera& camera) {
    // The caller owns the result and must release it through its header.
    ClipInfo* ci = newClipInfo(&vb, &camera);
    EXPECT_NE(ci, nullptr);
    return ci;
}

Camera ownMatrixCamera(int16_t type, const float* m) {
    // Type 2 is the perspective camera, where the next argument is an angle of 90 degrees. For
    // type 1 it is the width of the view, 20 units, as in orthographicBox.
    Camera c = viewfix::camera(type, type == 2 ? 90.0f : 20.0f, 1.0f, 100.0f);
    // With this flag the view matrix is the one copied in below and is not built from the camera's
    // position and up vector.
    c.flags = CAMERA_OWN_MATRIX;
    std::memcpy(c.matrix, m, sizeof(c.matrix));
    return c;
}

TEST_F(ClipInfoTest, TextureCoordinateSurvivesProjectionAndUnprojection) {
    const ViewBox vb = viewfix::perspectiveBox(1.0f, 100.0f);
    const Camera cam = ownMatrixCamera(2, viewfix::identity());
    ClipInfo* ci = clipInfoFor(vb, cam);
    float v[5] = {0, 0, 4, 0.5f, 0.25f};
    divideByW(v, VAR_UV, &vb);
    // divideByW leaves u and v multiplied by 256 as well as by the 1/w term. The constant is
    // divided out here and the rest by scaleByInvW2.
    float uv[2] = {v[3] / 256.0f, v[4] / 256.0f};
    float point[3] = {v[0], v[1], v[2]};
    // Must run before scaleByInvW2, which takes the per-point factors that this call stores in the
    // clip info.
    ASSERT_EQ(unprojectZs(ci, point, 1), 0);
    EXPECT_NEAR(point[2], 4.0f, 1e-4f);
    ASSERT_EQ(scaleByInvW2(ci, uv, 1), 0);
    EXPECT_NEAR(uv[0], 0.5f, 1e-5f);
    EXPECT_NEAR(uv[1], 0.25f, 1e-5f);
    releaseObject(&ci->header);
}

TEST_F(ClipInfoTest, UnprojectionInvertsTheProjection) {
    const Camera persp = ownMatrixCamera(2, viewfix::identity());
    const Camera ortho = ownMatrixCamera(1, viewfix::identity());
    const ViewBox boxes[] = {viewfix::perspectiveBox(), viewfix::orthographicBox(1.0f, 100.0f)};
    const Camera* cams[] = {&persp, &ortho};
    const float points[][3] = {{1, 2, 5}, {-3, 0.5f, 40}, {0, 0, 1}};
    for (int b = 0; b < 2; ++b) {
        ClipInfo* ci = clipInfoFor(boxes[b], *cams[b]);
        std::vector<float> many;
        for (const auto& p : points) {
            float s[3] = {p[0], p[1], p[2]};
            divideByW(s, 0, &boxes[b]);
            // Keeps the projected point for the batch call below, because unprojectPoint
            // overwrites s.
            many.insert(many.end(), s, s + 3);
            unprojectPoint(ci, s);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(s[k], p[k], 1e-3f * (1.0f + std::fabs(p[k]))) << b << " " << k;
            if (b == 0) {
                // The factor grows with depth: z = 5 gives 5 / 128. It is checked for the
                // perspective box only.
                EXPECT_NEAR(ci->pointFactor, p[2] / 128.0f, 1e-5f);
            }
        }
        // The batch form must agree with the single-point form and fills one factor for each
        // point.
        ASSERT_EQ(unprojectPoints(ci, many.data(), 3), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(many[3 * i + 2], points[i][2], 1e-3f * points[i][2]);
            if (b == 0) {
                EXPECT_NEAR(ci->factors[i], points[i][2] / 128.0f, 1e-5f);
            }
        }
        releaseObject(&ci->header);
    }
}

TEST_F(ClipInfoTest, ClippedUvRestoresToCameraSpaceValues) {
    // The pre-scaled block is interpolated in screen space, which is right
    // for u / z; restoring it with the 1/w factor gives the camera-space value.
    const ViewBox vb = viewfix::perspectiveBox();
    const Camera cam = ownMatrixCamera(2, viewfix::identity());
    ClipInfo* ci = clipInfoFor(vb, cam);
    // u equal to the camera z, v equal to camera x.
    const std::vector<float> tri = {-20, 0, 10, 10, -20, 1, 1, 5, 5, 1, 1, -1, 20, 20, 1};
    // clipPolyToView takes the address of the pointer and may put another buffer there. So the
    // vertices come from allocBytes, and whatever v points to afterwards is freed with freeBytes.
    auto* v = static_cast<float*>(allocBytes(tri.size() * sizeof(float)));
    std::memcpy(v, tri.data(), tri.size() * sizeof(float));
    int32_t n = 3;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 5, VAR_UV), 0);
    // The first vertex projects to x = 50 * -20 / 10 + 50 = -50, left of the window, and the other
    // two lie inside. Cutting one corner off a triangle leaves four vertices.
    ASSERT_GE(n, 4);
    std::vector<float> points, uv;
    for (int32_t i = 0; i < n; ++i) {
        points.insert(points.end(), v + 5 * i, v + 5 * i + 3);
        uv.push_back(v[5 * i + 3] / 256.0f);
        uv.push_back(v[5 * i + 4] / 256.0f);
    }
    // A second copy is needed because unprojectZs restores only z, while the check of v also needs
    // the camera-space x from unprojectPoints.
    std::vector<float> camera = points;
    ASSERT_EQ(unprojectZs(ci, points.data(), n), 0);
    ASSERT_EQ(unprojectPoints(ci, camera.data(), n), 0);
    ASSERT_EQ(scaleByInvW2(ci, uv.data(), n), 0);
    for (int32_t i = 0; i < n; ++i) {
        const float z = points[3 * i + 2];
        // Since u was set to z and v to x at the corners, each clipped vertex carries its own
        // expected values, new ones on the window edge included.
        EXPECT_NEAR(uv[2 * i], z, 2e-3f * z) << i;
        EXPECT_NEAR(uv[2 * i + 1], camera[3 * i], 2e-3f * z) << i;
    }
    freeBytes(v);
    releaseObject(&ci->header);
}

TEST_F(ClipInfoTest, MatricesAndCoefficients) {
    const ViewBox vb = viewfix::perspectiveBox(2.0f, 100.0f);
    // The default camera looks along +z from (0, 0, -16384).
    const Camera cam = viewfix::camera(2, 90.0f, 2.0f, 100.0f);
    ClipInfo* ci = clipInfoFor(vb, cam);
    EXPECT_EQ(ci->perspective, 1);
    EXPECT_FLOAT_EQ(ci->inverseView[14], -16384.0f);
    // With the near plane at 2 the scale is 1/256, half of the 1/128 seen with the near plane at
    // 1.
    EXPECT_FLOAT_EQ(ci->factorScale, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(ci->inverse[0], 1.0f / vb.scale[0]);
    // The depth scale and offset are stored as they are in the perspective case, while the x scale
    // is stored as its reciprocal.
    EXPECT_EQ(ci->inverse[2], vb.scale[2]);
    EXPECT_EQ(ci->inverse[5], vb.offset[2]);
    // viewToWorld turns directions only, so it drops the translation that inverseView keeps.
    EXPECT_EQ(ci->viewToWorld[14], 0.0f);
    EXPECT_EQ(ci->viewToWorld[15], 1.0f);
    releaseObject(&ci->header);

    // A quarter turn about y as the view matrix: directions go back through
    // its transpose.
    const float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
    const Camera turned = ownMatrixCamera(1, turn);
    const ViewBox ortho = viewfix::orthographicBox(1.0f, 100.0f);
    ci = clipInfoFor(ortho, turned);
    EXPECT_EQ(ci->perspective, 0);
    // Elements 2 and 8 have changed places against turn, and the translation (5, 6, 7) is gone.
    EXPECT_EQ(ci->viewToWorld[2], 1.0f);
    EXPECT_EQ(ci->viewToWorld[8], -1.0f);
    EXPECT_EQ(ci->viewToWorld[12], 0.0f);
    EXPECT_EQ(ci->viewToWorld[15], 1.0f);
    // From x = (s - offset) / scale, the constant part is -offset / scale.
    EXPECT_FLOAT_EQ(ci->inverse[3], -ortho.offset[0] / ortho.scale[0]);
    releaseObject(&ci->header);
}

TEST_F(ClipInfoTest, UnusableViewMatricesGiveNull) {
    const ViewBox vb = viewfix::perspectiveBox();
    const float zero[16] = {};
    // An all-zero matrix has no inverse.
    const Camera singular = ownMatrixCamera(2, zero);
    EXPECT_EQ(newClipInfo(&vb, &singular), nullptr);
    Camera parallelUp = viewfix::camera(2, 90.0f, 1.0f, 100.0f);
    // The up vector now lies along the viewing direction +z, so no sideways axis can be built from
    // the two.
    parallelUp.up[1] = 0.0f;
    parallelUp.up[2] = 1.0f;
    EXPECT_EQ(newClipInfo(&vb, &parallelUp), nullptr);
}

TEST_F(ClipInfoTest, MultiPointCallsTakeAtMost32Points) {
    const ViewBox vb = viewfix::perspectiveBox();
    const Camera cam = ownMatrixCamera(2, viewfix::identity());
    ClipInfo* ci = clipInfoFor(vb, cam);
    // One point more than the limit, filled with a value that any partial work would change.
    std::vector<float> points(3 * 33, 100.0f);
    const std::vector<float> before = points;
    EXPECT_EQ(unprojectPoints(ci, points.data(), 33), INVALID_ARGUMENT);
    EXPECT_EQ(unprojectZs(ci, points.data(), 33), INVALID_ARGUMENT);
    EXPECT_EQ(scaleByInvW3(ci, points.data(), 33), INVALID_ARGUMENT);
    EXPECT_EQ(scaleByInvW2(ci, points.data(), -1), INVALID_ARGUMENT);
    // The count is checked before anything is written, so a refused call leaves the points as they
    // were.
    EXPECT_EQ(points, before);
    EXPECT_EQ(unprojectZs(ci, points.data(), 32), 0);
    releaseObject(&ci->header);
}

TEST_F(ClipInfoTest, SinglePointScalers) {
    const ViewBox vb = viewfix::perspectiveBox();
    const Camera cam = ownMatrixCamera(2, viewfix::identity());
    ClipInfo* ci = clipInfoFor(vb, cam);
    // Set by hand so that the scalers are tried without an unprojection before them.
    ci->pointFactor = 0.5f;
    float two[2] = {2, 4}, three[3] = {2, 4, 6}, squares[2] = {2, 4};
    scaleByInvW2One(ci, two);
    scaleByInvW3One(ci, three);
    scaleSquaresByInvW2One(ci, squares);
    EXPECT_EQ(two[1], 2.0f);
    EXPECT_EQ(three[2], 3.0f);
    // Squares go the other way: they are divided by the factor, 4 / 0.5 = 8, where the plain
    // scalers multiply by it.
    EXPECT_EQ(squares[1], 8.0f);
    releaseObject(&ci->header);
}

TEST_F(ConeTrace, RatesAreUvExtentsOverTheArea) {
    struct Case {
        const char* name;
        std::vector<float> verts; // x, y, z, u, v
        float n[3];
        float ru, rv;
    };
    // The first square has an area of 4 with u spanning 4 and v spanning 1, hence 1 and 0.25. The
    // triangle has an area of 8 with spans of 2 and 3, hence 0.25 and 0.375. Its normal is neither
    // of unit length nor along an axis, and the rates still come from the true area. Winding does
    // not change the sign.
    const Case cases[] = {
        {"square facing z",
         {0, 0, 0, 0, 0, 2, 0, 0, 4, 0, 2, 2, 0, 4, 1, 0, 2, 0, 0, 1},
         {0, 0, 1},
         1.0f,
         0.25f},
        {"square facing -x, wound backwards",
         {3, 0, 0, 0, 0, 3, 0, 1, 0, 1, 3, 1, 1, 1, 1, 3, 1, 0, 1, 0},
         {-1, 0, 0},
         1.0f,
         1.0f},
        {"triangle facing y",
         {0, 5, 0, 0, 0, 4, 5, 0, 2, 0, 0, 5, 4, 0, 3},
         {0.2f, 1, 0.3f},
         0.25f,
         0.375f},
    };
    for (const Case& c : cases) {
        float rates[2] = {-1, -1};
        // The 3 is where u and v start within a vertex and the 5 is the number of floats per
        // vertex, so both must follow the layout of verts.
        coneTrace(c.verts.data(), static_cast<int32_t>(c.verts.size() / 5), 3, 5, c.n[0], c.n[1],
                  c.n[2], rates);
        EXPECT_FLOAT_EQ(rates[0], c.ru) << c.name;
        EXPECT_FLOAT_EQ(rates[1], c.rv) << c.name;
    }
}

} // namespace
