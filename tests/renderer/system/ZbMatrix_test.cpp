// Matrix and vector arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbVector.h"

namespace {

// Checks the 4 x 4 matrix and 3-vector routines against hand-worked values and against each other,
// as when a matrix times its inverse must give the identity. Matrices are flat arrays of 16 floats
// and points are row vectors, so a translation sits in elements 12 to 14 and a later scale also
// acts on an earlier translation. sampleMatrix supplies the general case, and expectNear with a
// tolerance of 0 asks for equal values.
void expectNear(const float* a, const float* b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// A rotation about an oblique axis, scaled and translated, for general cases.
void sampleMatrix(float* m) {
    // The first turn is 0.7 radians about the z axis; the tilt below adds 0.3 about the x axis.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, r, sizeof r);
    float tilt[16];
    matIdentity(tilt);
    tilt[5] = std::cos(0.3f);
    tilt[6] = std::sin(0.3f);
    tilt[9] = -std::sin(0.3f);
    tilt[10] = std::cos(0.3f);
    // The result overwrites an operand, which matMultiply must allow; the aliasing test below
    // covers both operands.
    matMultiply(m, tilt, m);
    // The factors multiply to 2 * 3 * 0.5 = 3, the determinant that the inversion test expects.
    // Changing them means changing that test and the factors that undo them in InvertAffine.
    matScale(m, 2.0f, 3.0f, 0.5f);
    matTranslate(m, 4.0f, -5.0f, 6.0f);
}

TEST(Matrix, MultiplyConventionAndAliasing) {
    float a[16], b[16], separate[16];
    sampleMatrix(a);
    matIdentity(b);
    matTranslate(b, 1, 2, 3);
    matScale(b, 2, 2, 2);
    // The product in its own array is the reference for the two runs that write over the left and
    // then the right operand.
    matMultiply(a, b, separate);
    float alias[16];
    std::memcpy(alias, a, sizeof alias);
    matMultiply(alias, b, alias);
    expectNear(alias, separate, 0.0f);
    std::memcpy(alias, b, sizeof alias);
    matMultiply(a, alias, alias);
    expectNear(alias, separate, 0.0f);

    // Translate then scale: the point (1, 0, 0) goes to ((1 + 1) * 2, 4, 6).
    const float p[3] = {1, 0, 0};
    float q[3];
    vecXform3(b, p, q);
    EXPECT_EQ(q[0], 2.0f);
    EXPECT_EQ(b[12], 2.0f);
    EXPECT_EQ(b[13], 4.0f);
    EXPECT_EQ(b[14], 6.0f);
}

TEST(Matrix, PerspectiveDividesDepth) {
    float m[16];
    matIdentity(m);
    matPerspective(m, 4.0f);
    // With row vectors the new w is z * 0.25 + 1, so a point at depth 4 gets w = 2 and is halved
    // by the divide.
    EXPECT_EQ(m[11], 0.25f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(Matrix, InvertGeneralAndSingular) {
    float m[16], inv[16], product[16], identity[16];
    matIdentity(identity);
    EXPECT_EQ(matInvert(identity, inv), 0);
    expectNear(inv, identity, 0.0f);

    sampleMatrix(m);
    // Rotations have determinant 1 and translation does not count, so only the scale factors
    // remain.
    EXPECT_NEAR(matDeterminant(m), 3.0f, 1e-5f);
    ASSERT_EQ(matInvert(m, inv), 0);
    matMultiply(m, inv, product);
    expectNear(product, identity);

    float singular[16];
    matIdentity(singular);
    // Clearing this element empties the third row, which makes the determinant 0.
    singular[10] = 0.0f;
    std::memcpy(inv, identity, sizeof inv);
    // The mark shows whether a refused inversion writes to the result; it must still be 42
    // afterwards.
    inv[1] = 42.0f;
    EXPECT_EQ(matInvert(singular, inv), 1);
    EXPECT_EQ(inv[1], 42.0f);

    float t[16];
    matTranspose(m, t);
    EXPECT_EQ(t[1], m[4]);
    EXPECT_EQ(t[12], m[3]);
}

TEST(Matrix, InvertAffine) {
    float identity[16];
    matIdentity(identity);
    float m[16], inv[16], product[16];
    sampleMatrix(m);
    ASSERT_EQ(matInvertAffine(m, inv), 0);
    matMultiply(m, inv, product);
    expectNear(product, identity);

    // A rotation inverts to its transpose.
    float rotation[16];
    sampleMatrix(rotation);
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    // These factors undo the scale of sampleMatrix one by one (2 * 0.5, 3 * 1/3, 0.5 * 2). With
    // the translation cleared as well, a pure rotation is left.
    matScale(rotation, 0.5f, 1.0f / 3.0f, 2.0f);
    float transposed[16];
    matTranspose(rotation, transposed);
    ASSERT_EQ(matInvertAffine(rotation, inv), 0);
    expectNear(inv, transposed);

    // Scalings with non-zero factors are never singular, however small.
    float scale[16];
    matIdentity(scale);
    // The determinant is about 1e-18, so a test against a fixed small limit would wrongly call
    // this matrix singular.
    matScale(scale, 1e-6f, 1e-6f, 1e-6f);
    EXPECT_EQ(matInvertAffine(scale, inv), 0);
    EXPECT_NEAR(inv[0], 1e6f, 1.0f);

    // Singular cases leave the result alone: equal rows, and an all-zero 3 x 3.
    float equalRows[16];
    sampleMatrix(equalRows);
    // The second row becomes a copy of the first, so the rows no longer span three dimensions.
    std::memcpy(equalRows + 4, equalRows, 4 * sizeof(float));
    float zero[16] = {};
    zero[15] = 1.0f;
    // A translation is present, yet the matrix must still be refused, since only the 3 x 3 part
    // decides.
    zero[12] = 3.0f;
    for (const float* s : {static_cast<const float*>(equalRows), static_cast<const float*>(zero)}) {
        std::memcpy(inv, identity, sizeof inv);
        EXPECT_EQ(matInvertAffine(s, inv), 1);
        expectNear(inv, identity, 0.0f);
    }
}

TEST(Matrix, AdjunctIsInverseTransposeTimesDeterminant) {
    float m[16], inv[16], t[16], adj[16];
    sampleMatrix(m);
    matInvert(m, inv);
    matTranspose(inv, t);
    adjunct(m, adj);
    const float det = matDeterminant(m);
    // Only the 3 x 3 part is compared. Transposing the inverse moves its translation into the
    // fourth column, where adjunct keeps 0.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(adj[i * 4 + j], t[i * 4 + j] * det, 1e-5f);
    }
    EXPECT_EQ(adj[12], 0.0f);
    EXPECT_EQ(adj[3], 0.0f);
    EXPECT_EQ(adj[15], 1.0f);
}

TEST(ViewMatrix, EyeOnTheAxisIsATranslation) {
    float v[16];
    // The view already runs along z with y up, so no turning is needed and the matrix only moves
    // the eye to the origin, by +16384 in z.
    const float eye[3] = {0, 0, -16384}, dir[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    ASSERT_EQ(getVMatrix(v, eye, dir, up, 0), 0);
    float expected[16];
    matIdentity(expected);
    expected[14] = 16384.0f;
    expectNear(v, expected, 0.0f);

    // A look-at point to the side: the target lands on the depth axis.
    const float from[3] = {1, 2, 3}, target[3] = {4, 2, 3};
    // With a last argument of 1 the third vector is a point to look at, with 0 a direction. The
    // target is 4 - 1 = 3 units from the eye, hence the depth of 3.
    ASSERT_EQ(getVMatrix(v, from, target, up, 1), 0);
    const float p[4] = {4, 2, 3, 1};
    float q[3];
    for (int j = 0; j < 3; ++j)
        q[j] = p[0] * v[j] + p[1] * v[4 + j] + p[2] * v[8 + j] + v[12 + j];
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    EXPECT_NEAR(q[2], 3.0f, 1e-6f);
}

TEST(ViewMatrix, BadVectorsLeaveTheTranslation) {
    float v[16];
    const float eye[3] = {1, 2, 3}, dir[3] = {0, 0, 1}, up[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
    // An up vector parallel to the view leaves no sideways axis to build. The matrix then holds
    // just the move by the negated eye, so element 12 is -1.
    EXPECT_EQ(getVMatrix(v, eye, dir, up, 0), INVALID_CAMERA_UP_VECTOR);
    EXPECT_EQ(v[12], -1.0f);
    EXPECT_EQ(v[0], 1.0f);
    // A zero direction also leaves the up vector without use, but the view vector is the one
    // reported. A look-at point equal to the eye gives the same zero direction.
    EXPECT_EQ(getVMatrix(v, eye, zero, up, 0), INVALID_CAMERA_VIEW_VECTOR);
    EXPECT_EQ(getVMatrix(v, eye, eye, up, 1), INVALID_CAMERA_VIEW_VECTOR);
}

TEST(Vector, Basics) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    float r[3];
    vecSub(a, b, r);
    EXPECT_EQ(r[0], -3.0f);
    // Worked by hand: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    vecCross(a, b, r);
    EXPECT_EQ(r[0], -3.0f);
    EXPECT_EQ(r[1], 6.0f);
    EXPECT_EQ(r[2], -3.0f);
    EXPECT_EQ(vecDot(a, b), 32.0f);
    const float three4[3] = {3, 0, -4};
    EXPECT_EQ(vecLength(three4), 5.0f);
    EXPECT_EQ(vecNormalize(three4, r), 0);
    EXPECT_FLOAT_EQ(r[2], -0.8f);
    float same[3] = {0, 2, 0};
    vecCross(same, b, same); // result aliasing an input
    EXPECT_EQ(same[0], 12.0f);
    const float zero[3] = {0, 0, 0};
    r[0] = 7;
    // A zero vector answers 1 and still writes the result, replacing the 7 with 0.
    EXPECT_EQ(vecNormalize(zero, r), 1);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(vecLength(zero), 0.0f);
}

// Normalising many vectors at once: the same bits as one at a time (the
// grouped path takes four per step, the rest one by one), whatever the count
// and position in the group. Vectors without a positive length stay as given
// by vecNormalizeEach; vecNormalizeAll gives them what vecNormalize gives.
TEST(Vector, NormalizingManyMatchesOneAtATime) {
    const float nan = std::nanf("");
    // The vectors at 1 and 2 have no usable length and are picked out by index below, so their
    // places must not change. The others include a NaN and a 1e30 whose square overflows a float.
    const float given[][3] = {
        {3, 0, -4},    {1e-30f, 1e-30f, 0}, // squares underflow: length 0
        {0, 0, 0},     {nan, 1, 0},         {0.1f, 0.7f, 2},  {-5, 12, 0},
        {1e30f, 1, 1}, {0.3f, -0.2f, 0.9f}, {0, -0.0f, 0.5f},
    };
    constexpr int32_t kCount = sizeof given / sizeof given[0];
    struct Way {
        const char* name;
        // Normalises the given number of vectors in place, packed three floats apiece.
        void (*each)(float*, int32_t);
        // True if vectors without a positive length are left as given, false if they get the
        // result of vecNormalize.
        bool keepsDegenerate;
    };
    const Way ways[] = {{"vecNormalizeEach", vecNormalizeEach, true},
                        {"vecNormalizeAll", vecNormalizeAll, false}};
    for (const Way& way : ways) {
        float single[kCount][3];
        std::memcpy(single, given, sizeof given);
        // A count of 1 never fills a group of four, so these results come from the one-by-one path
        // and serve as the reference.
        for (int32_t i = 0; i < kCount; ++i)
            way.each(single[i], 1);
        EXPECT_FLOAT_EQ(single[0][2], -0.8f) << way.name;
        for (int32_t i : {1, 2}) {
            float expected[3];
            if (way.keepsDegenerate)
                std::memcpy(expected, given[i], sizeof expected);
            else
                vecNormalize(given[i], expected);
            // Comparing bytes tells -0.0 from 0.0 and lets identical NaNs match, neither of which
            // a float comparison would do.
            EXPECT_EQ(std::memcmp(single[i], expected, sizeof expected), 0) << way.name << i;
        }
        // Counts of 1 to 9 at every start that fits cover no group, one group and two groups with
        // a remainder, and put each vector at different places within a group.
        for (int32_t n = 1; n <= kCount; ++n) {
            for (int32_t start = 0; start + n <= kCount; ++start) {
                float group[kCount][3];
                std::memcpy(group, given, sizeof given);
                way.each(group[start], n);
                for (int32_t i = 0; i < kCount; ++i) {
                    // Vectors outside the run must keep their given bits, which catches writes
                    // before its start or past its end.
                    const bool inside = i >= start && i < start + n;
                    EXPECT_EQ(std::memcmp(group[i], inside ? single[i] : given[i], sizeof group[i]),
                              0)
                        << way.name << " n " << n << " start " << start << " vector " << i;
                }
            }
        }
    }
}

} // namespace
