// Point and normal transforms, fixed-point conversion and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ViewFixtures.h"
#include "renderer/core/FastMath.h"
#include "renderer/core/Vertex.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using FloatToFix = CountedMemoryTest;
using NormalizeVec = CountedMemoryTest;
using XformNormal = CountedMemoryTest;
using XformPoint = CountedMemoryTest;

TEST_F(XformPoint, AffineMatrixDoesNotDivide) {
    // Scale by 2 and move by (1, 2, 3); the w column stays (0, 0, 0, 1).
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    float p[3] = {1, 1, 1};
    // The point is transformed in place, and the result is the new z: 2 * 1 + 3 = 5.
    EXPECT_EQ(xformPoint(m, p, p), 5.0f);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[1], 4.0f);
}

TEST_F(XformPoint, HomogeneousMatrixDivides) {
    // w = z / 4 (a perspective element in 11).
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.25f, 0, 0, 0, 0};
    const float p[3] = {2, 4, 8};
    float out[3];
    // Here w = 8 * 0.25 = 2, so the point becomes (1, 2, 4). The returned z is the one after the
    // division.
    EXPECT_EQ(xformPoint(m, p, out), 4.0f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    // A zero w leaves the point undivided.
    const float q[3] = {2, 4, 0};
    EXPECT_EQ(xformPoint(m, q, out), 0.0f);
    EXPECT_EQ(out[0], 2.0f);
}

TEST_F(XformNormal, RenormalisesOnlyWhenNeeded) {
    // The translation of 7 must not reach a normal, so x stays exactly 0. The scale makes the
    // length 3, which is brought back to 1.
    const float scale[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 7, 7, 7, 1};
    float n[3] = {0, 1, 0};
    xformNormal(scale, n, n);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    EXPECT_EQ(n[0], 0.0f);
    // A length within the window is kept as computed.
    const float almost[3] = {1.000004f, 0, 0};
    float out[3];
    xformNormal(viewfix::identity(), almost, out);
    // The comparison is exact because renormalising would have given 1.
    EXPECT_EQ(out[0], 1.000004f);
}

TEST_F(XformNormal, ZeroNormalStaysZero) {
    const float zero[3] = {0, 0, 0};
    // Starting from ones shows that the zeros are really written; dividing by the zero length
    // would give NaN.
    float out[3] = {1, 1, 1};
    xformNormal(viewfix::identity(), zero, out);
    for (float v : out) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(FloatToFix, TruncatesTowardZeroAndSaturates) {
    // The format has 16 fraction bits: 1.5 * 65536 = 98304, and 0.99999 * 65536 is about 65535.3,
    // cut to 65535. Values out of range stop at the integer limits, and NaN becomes 0.
    const float in[] = {1.5f, -1.5f, -0.00001f, 0.99999f, 1e10f, -1e10f, NAN};
    const int32_t expected[] = {98304, -98304, 0, 65535, INT32_MAX, INT32_MIN, 0};
    int32_t out[7];
    // The return value is the last number converted, here -1.5, or 0 when the count is 0.
    EXPECT_EQ(floatToFix(in, out, 2), -98304);
    EXPECT_EQ(floatToFix(in, out, 7), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(floatToFix(in, out, 0), 0);
}

TEST_F(NormalizeVec, Cases) {
    float out[3] = {9, 9, 9};
    const float tiny[3] = {1e-20f, 0, 0};
    // A vector too short to normalise is refused, yet the output is still overwritten with zeros.
    EXPECT_EQ(normalizeVec(tiny, out), INVALID_VECTOR);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);

    float v[3] = {3, 0, 4};
    EXPECT_EQ(normalizeVec(v, v), 0);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);

    // A tiny component is left out of the length but still scaled.
    const float mixed[3] = {1e-20f, 2, 0};
    // The length is 2 from y alone, and x is still divided by it: 1e-20 / 2 = 5e-21.
    EXPECT_EQ(normalizeVec(mixed, out), 0);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[0], 5e-21f);
}

} // namespace
