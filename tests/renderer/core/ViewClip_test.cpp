// Clipping attributed polygons and lines against the view volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CorePrinters.h"
#include "ViewFixtures.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewClip.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace {

using ViewClipTest = CountedMemoryTest;

// A counted vertex buffer holding the given floats.
float* counted(const std::vector<float>& v) {
    auto* p = static_cast<float*>(allocBytes(v.size() * sizeof(float)));
    std::memcpy(p, v.data(), v.size() * sizeof(float));
    return p;
}

::testing::AssertionResult sameVertex(const float* a, const float* b, int32_t fpv) {
    return sameFloats(a, b, fpv);
}

// Camera z back from a perspective screen depth.
float cameraZ(const ViewBox& vb, float depth) {
    return vb.scale[2] / (depth - vb.offset[2]);
}

TEST_F(ViewClipTest, TriangleThroughTheNearPlaneBecomesAClosedQuad) {
    const ViewBox vb = viewfix::perspectiveBox(); // near 1, far 100
    float* v = counted({0, 0, -2, -1, -1, 5, 1, -1, 5});
    int32_t n = 3;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    ASSERT_EQ(n, 5);
    EXPECT_TRUE(sameVertex(v, v + 12, 3));
    int32_t atNear = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const float* p = v + 3 * i;
        EXPECT_GE(p[2], 0.999f);
        EXPECT_LE(p[2], 32767.0f);
        EXPECT_GE(p[0], 0.0f);
        EXPECT_LE(p[0], 100.0f);
        if (std::fabs(p[2] - 1.0f) < 1e-3f) ++atNear;
    }
    EXPECT_EQ(atNear, 2);
    freeBytes(v);
}

TEST_F(ViewClipTest, WhollyOutsideDisappears) {
    const ViewBox vb = viewfix::perspectiveBox();
    const std::vector<std::vector<float>> polys = {
        {0, 0, 200, 1, 0, 300, 0, 1, 250}, // beyond the far plane
        {0, 0, -1, 1, 0, -2, 0, 1, -3},    // behind the eye
        {50, 0, 5, 60, 0, 5, 55, 1, 5},    // right of the raster
        {0, 0, 5, 1, 0, 5},                // too few vertices
    };
    for (const auto& poly : polys) {
        float* v = counted(poly);
        int32_t n = static_cast<int32_t>(poly.size() / 3);
        ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(n, 0);
    }
}

TEST_F(ViewClipTest, VertexOnTheNearPlaneIsKept) {
    const ViewBox vb = viewfix::perspectiveBox();
    float* v = counted({0, 0, 1, -1, -1, 5, 1, -1, 5});
    int32_t n = 3;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    ASSERT_EQ(n, 4);
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[0], 50.0f);
    freeBytes(v);
}

TEST_F(ViewClipTest, ClosedInputIsClosedOnceWhetherCutOrNot) {
    const ViewBox vb = viewfix::perspectiveBox();
    // Wholly inside, given with its closing repeat.
    float* v = counted({0, 0, 5, 1, 0, 5, 0, 1, 5, 0, 0, 5});
    int32_t n = 4;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    ASSERT_EQ(n, 4);
    EXPECT_TRUE(sameVertex(v, v + 9, 3));
    EXPECT_FALSE(sameVertex(v, v + 6, 3));
    freeBytes(v);
    // Cut at the near plane, given closed: still a quad and one repeat.
    v = counted({0, 0, -2, -1, -1, 5, 1, -1, 5, 0, 0, -2});
    n = 4;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    ASSERT_EQ(n, 5);
    EXPECT_TRUE(sameVertex(v, v + 12, 3));
    freeBytes(v);
}

TEST_F(ViewClipTest, EqualAttributeIsKeptBitForBitAndOthersArePerspectiveCorrect) {
    const ViewBox vb = viewfix::perspectiveBox();
    // Position, two linear floats, then float 5 equal everywhere and float 6
    // equal to the camera z (linear in camera space).
    const float same = 0.1f;
    float* v = counted({-20, 0,  10, 0, 0, same, 10, //
                        1,   1,  5,  0, 0, same, 5,  //
                        1,   -1, 20, 0, 0, same, 20});
    int32_t n = 3;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 7, 0), 0);
    ASSERT_GE(n, 5);
    int32_t onLeftEdge = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = v + 7 * i;
        EXPECT_EQ(std::memcmp(&p[5], &same, sizeof(float)), 0) << i;
        const float z = cameraZ(vb, p[2]);
        EXPECT_NEAR(p[6], z, 1e-3f * z) << i;
        if (p[0] == 0.0f) ++onLeftEdge;
    }
    EXPECT_EQ(onLeftEdge, 3); // two cut points and the closing repeat
    freeBytes(v);
}

TEST_F(ViewClipTest, OrthographicCutIsLinearAndOnTheLimit) {
    const ViewBox vb = viewfix::orthographicBox(); // x = 5 X + 50 on screen
    // A square from X = -12 to X = 0 with an attribute equal to X.
    float* v = counted({-12, -1, 5, -12, 0, -1, 5, 0, 0, 1, 5, 0, -12, 1, 5, -12});
    int32_t n = 4;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 4, 0), 0);
    ASSERT_EQ(n, 5);
    for (int32_t i = 0; i < 4; ++i) {
        const float* p = v + 4 * i;
        EXPECT_GE(p[0], 0.0f);
        EXPECT_FLOAT_EQ(p[3], (p[0] - 50.0f) / 5.0f) << i;
    }
    EXPECT_EQ(v[0], 0.0f); // the first cut point lies exactly on the limit
    freeBytes(v);
}

TEST_F(ViewClipTest, EdgeFromBelowToAboveGivesTwoPointsInOrder) {
    const ViewBox vb = viewfix::orthographicBox();
    // Screen y of Y: 5 Y + 50. A thin triangle from far below to far above.
    float* v = counted({0, -20, 5, 1, 20, 5, 2, 0, 5});
    int32_t n = 3;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    // Bottom cut, top cut, top cut, the inside vertex, bottom cut, closing repeat.
    ASSERT_EQ(n, 6);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[4], 100.0f);
    freeBytes(v);
}

TEST_F(ViewClipTest, ManyVerticesUseAnAllocatedClassArray) {
    const ViewBox vb = viewfix::orthographicBox();
    std::vector<float> circle;
    const int32_t count = 700;
    for (int32_t i = 0; i < count; ++i) {
        const double a = 2.0 * 3.141592653589793 * i / count;
        circle.push_back(static_cast<float>(-8.0 + 6.0 * std::cos(a)));
        circle.push_back(static_cast<float>(6.0 * std::sin(a)));
        circle.push_back(5.0f);
    }
    float* v = counted(circle);
    int32_t n = count;
    ASSERT_EQ(clipPolyToView(&vb, &v, &n, 3, 0), 0);
    ASSERT_GT(n, 3);
    ASSERT_LT(n, count);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_GE(v[3 * i], 0.0f);
    freeBytes(v);
}

TEST_F(ViewClipTest, BadVertexSizeIsRefused) {
    const ViewBox vb = viewfix::orthographicBox();
    float* v = counted({0, 0, 5, 1, 1, 5});
    int32_t n = 3;
    EXPECT_EQ(clipPolyToView(&vb, &v, &n, 2, 0), INVALID_ARGUMENT);
    freeBytes(v);
    float a[2] = {0, 0}, b[2] = {1, 1};
    int32_t result = 9;
    EXPECT_EQ(clipLineToView(&vb, a, b, &result, 2, 0), INVALID_ARGUMENT);
    EXPECT_EQ(result, 0);
}

TEST_F(ViewClipTest, LineCases) {
    const ViewBox vb = viewfix::perspectiveBox();
    struct Case {
        const char* name;
        float a[4], b[4];
        int32_t result;
    };
    const Case cases[] = {
        {"both behind the eye", {0, 0, -1, 0}, {1, 0, -5, 1}, 0},
        {"both beyond the far plane", {0, 0, 101, 0}, {0, 0, 500, 1}, 0},
        {"both left of the raster", {-50, 0, 5, 0}, {-40, 0, 5, 1}, 0},
        {"inside", {0, 0, 5, 0}, {1, 1, 5, 1}, 2},
        {"through the near plane", {0, 0, -1, 0}, {0, 0, 5, 1}, 2},
        {"across the raster", {-50, 0, 10, 0}, {50, 0, 10, 1}, 2},
    };
    for (const Case& c : cases) {
        float a[4], b[4];
        std::memcpy(a, c.a, sizeof(a));
        std::memcpy(b, c.b, sizeof(b));
        int32_t result = 9;
        ASSERT_EQ(clipLineToView(&vb, a, b, &result, 4, 0), 0) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        if (result != 2) continue;
        for (const float* p : {a, b}) {
            EXPECT_GE(p[0], 0.0f) << c.name;
            EXPECT_LE(p[0], 100.0f) << c.name;
            EXPECT_GE(p[2], 0.999f) << c.name;
        }
    }
    // Across the raster both ends land on the side limits.
    float a[4] = {-50, 0, 10, 0}, b[4] = {50, 0, 10, 1};
    int32_t result = 0;
    ASSERT_EQ(clipLineToView(&vb, a, b, &result, 4, 0), 0);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(b[0], 100.0f);
    EXPECT_NEAR(a[3], 0.4f, 1e-4f);
    EXPECT_NEAR(b[3], 0.6f, 1e-4f);
    // Through the near plane the front end stays and the other lands on it.
    float c[4] = {0, 0, -1, 0}, d[4] = {0, 0, 5, 1};
    ASSERT_EQ(clipLineToView(&vb, c, d, &result, 4, 0), 0);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_NEAR(c[3], 1.0f / 3.0f, 1e-5f);
}

} // namespace
