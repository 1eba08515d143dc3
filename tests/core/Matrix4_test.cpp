/*
 * Checks the 4x4 matrix: building it from transform records, rotations and bases, taking it apart
 * again, products, inverses and its VRML text. Elements are stored row by row and points are
 * column vectors, so in a product the right-hand matrix acts first. Decompositions are mostly
 * checked by rebuilding the matrix and comparing, because different angles or axes can describe
 * the same rotation. Tests of failures fill the outputs beforehand to show that they are left
 * alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/cQLOException.h"
#include "core_fixture.h"
#include "platform/classlib/CStdioFile.h"

namespace {
constexpr float kPi = 3.14159265358979f;

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}
Matrix4 Diagonal(float a, float b, float c) {
    Matrix4 m;
    m.SetScale(a, b, c);
    return m;
}
TransformRecord Record(Vector3 t, Vector3 s, Vector3 axis, float angle) {
    TransformRecord r;
    r.translation = t;
    r.scale = s;
    r.axis = axis;
    r.angle = angle;
    return r;
}
// Builds Rz * Ry * Rx, so a point is turned about x first, then y, then z. ToEulerAngles has to
// use the same order for its angles to rebuild the matrix.
Matrix4 EulerMatrix(float ax, float ay, float az) {
    Matrix4 rx, ry, rz, zy, zyx;
    rx.SetRotation(Vector3(1.0f, 0.0f, 0.0f), ax);
    ry.SetRotation(Vector3(0.0f, 1.0f, 0.0f), ay);
    rz.SetRotation(Vector3(0.0f, 0.0f, 1.0f), az);
    rz.Multiply(ry, zy);
    zy.Multiply(rx, zyx);
    return zyx;
}

::testing::AssertionResult Near(const Matrix4& a, const Matrix4& b, float tol = 1e-5f) {
    // The comparison is negated so that a NaN, for which <= is false, counts as a difference. A
    // tolerance of 0 asks for equal values.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}
void ExpectVector(const Vector3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}
} // namespace

TEST(Matrix4, TransformRecordGivesTheStatedMatrices) {
    // A scale of zero in all parts counts as no scale and gives the identity. Once one part is
    // usable, each zero or negative part becomes 0.001, so (2, 0, 0) gives the diagonal 2, 0.001,
    // 0.001 and the matrix can still be inverted.
    struct Case {
        const char* what;
        TransformRecord record;
        Matrix4 expected;
    } cases[] = {
        {"all zero", TransformRecord(), Identity()},
        {"scale (2,0,0)", Record({}, {2.0f, 0.0f, 0.0f}, {}, 0.0f), Diagonal(2, 0.001f, 0.001f)},
        {"scale (-1,1,1)", Record({}, {-1.0f, 1.0f, 1.0f}, {}, 0.0f), Diagonal(0.001f, 1, 1)},
        {"zero axis ignores the angle", Record({}, {}, {}, 1.0f), Identity()},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        m.SetFromTransform(c.record);
        EXPECT_TRUE(Near(m, c.expected, 0.0f)) << c.what;
    }
    // The inverse uses the same replaced scale: 1/2 is 0.5 and 1/0.001 is 1000.
    Matrix4 inverse;
    inverse.SetInverseFromTransform(Record({}, {2.0f, 0.0f, 0.0f}, {}, 0.0f));
    EXPECT_TRUE(Near(inverse, Diagonal(0.5f, 1000, 1000), 0.0f));
}

TEST(Matrix4, RotationIsRightHandedAndNormalisesItsAxis) {
    Matrix4 zero;
    zero.SetRotation(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_TRUE(Near(zero, Identity(), 0.0f));

    Matrix4 quarter;
    // The axis has length 2 on purpose: without normalising, the result would not be a pure
    // rotation. A right-handed quarter turn about z takes x to y.
    quarter.SetRotation(Vector3(0.0f, 0.0f, 2.0f), kPi / 2);
    Vector3 out;
    quarter.TransformPoint(Vector3(1.0f, 0.0f, 0.0f), out);
    ExpectVector(out, 0, 1, 0);
}

TEST(Matrix4, RecordRoundTripsThroughTheMatrix) {
    // The scales are positive and the angles lie between 0 and pi. Outside that range another
    // record could describe the same matrix, and comparing field by field would fail.
    const TransformRecord cases[] = {
        Record({1.0f, -2.0f, 3.0f}, {2.0f, 0.5f, 1.5f}, {0.0f, 0.0f, 1.0f}, 0.3f),
        Record({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 2.0f, -2.0f}, 1.2f),
        Record({-5.0f, 0.5f, 0.0f}, {3.0f, 3.0f, 0.25f}, {-1.0f, 0.0f, 1.0f}, 2.5f),
        Record({10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f}, {0.2f, -0.9f, 0.1f}, 3.0f),
        Record({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 0.05f),
    };
    for (const TransformRecord& in : cases) {
        Matrix4 m, inverse, product;
        m.SetFromTransform(in);
        inverse.SetInverseFromTransform(in);
        m.Multiply(inverse, product);
        EXPECT_TRUE(Near(product, Identity(), 1e-4f)) << in.angle;

        TransformRecord out;
        m.ToTransform(out);
        // The axis comes back with length 1, so (1, 2, -2), of length 3, is expected as (1/3, 2/3,
        // -2/3).
        const Vector3 axis = in.axis / in.axis.Length();
        ExpectVector(out.translation, in.translation.x, in.translation.y, in.translation.z, 1e-4f);
        ExpectVector(out.scale, in.scale.x, in.scale.y, in.scale.z, 1e-4f);
        ExpectVector(out.axis, axis.x, axis.y, axis.z, 1e-3f);
        EXPECT_NEAR(out.angle, in.angle, 1e-4f);
    }
}

TEST(Matrix4, DecompositionsOfIdentityMirrorAndShear) {
    Matrix4 identity = Identity();
    TransformRecord rec;
    identity.ToTransform(rec);
    ExpectVector(rec.scale, 1, 1, 1, 0.0f);
    ExpectVector(rec.axis, 0, 0, 0, 0.0f);
    EXPECT_EQ(rec.angle, 0.0f);

    // Starts at 9 so that the zeros expected below must have been written by the call. For the
    // identity this method reports the x axis, whereas ToTransform leaves the axis at zero.
    Vector3 shear(9.0f);
    Identity().ToTransformAndShear(rec, shear);
    ExpectVector(rec.axis, 1, 0, 0, 0.0f);
    EXPECT_EQ(rec.angle, 0.0f);
    ExpectVector(shear, 0, 0, 0, 0.0f);

    // The mirror reads as a half-turn about x with negated scales, and the
    // difference formula leaves its axis at zero; the matrix is rewritten as itself.
    Matrix4 mirror = Diagonal(-1, 1, 1);
    mirror.ToTransform(rec);
    ExpectVector(rec.scale, -1, -1, -1, 0.0f);
    EXPECT_NEAR(rec.angle, kPi, 1e-6f);
    ExpectVector(rec.axis, 0, 0, 0, 0.0f);
    EXPECT_TRUE(Near(mirror, Diagonal(-1, 1, 1), 0.0f));

    // Shear comes out of ToTransformAndShear as the three dot products, and
    // ToTransform drops it from the matrix.
    Matrix4 sheared;
    sheared.SetShear(0.5f, -0.25f, 2.0f);
    // ToTransform rewrites the matrix it is called on, and ToTransformAndShear must not; the copy
    // shows the difference.
    const Matrix4 before = sheared;
    sheared.ToTransformAndShear(rec, shear);
    ExpectVector(shear, 0.5f, -0.25f, 2.0f, 0.0f);
    EXPECT_TRUE(Near(sheared, before, 0.0f));
    sheared.ToTransform(rec);
    EXPECT_TRUE(Near(sheared, Identity(), 0.0f));
}

TEST(Matrix4, HalfTurnKeepsItsAxis) {
    // A half-turn matrix is symmetric, so the differences between mirrored elements, which
    // normally give the axis, are zero. Close to a half-turn they are tiny and lose precision.
    // These cases need the axis found in another way.
    struct Case {
        const char* what;
        Matrix4 matrix;
    } cases[] = {
        {"exact half-turn about x", Diagonal(1, -1, -1)},
        {"exact half-turn about y", Diagonal(-1, 1, -1)},
        {"half-turn about a diagonal", {}},
        {"almost a half-turn", {}},
    };
    cases[2].matrix.SetRotation(Vector3(1.0f, 1.0f, 1.0f), kPi);
    cases[3].matrix.SetRotation(Vector3(0.0f, 3.0f, -4.0f), kPi - 2e-4f);
    for (Case& c : cases) {
        // Copied first, because ToTransform may rewrite the matrix.
        const Matrix4 original = c.matrix;
        TransformRecord rec;
        c.matrix.ToTransform(rec);
        EXPECT_NEAR(rec.axis.Length(), 1.0f, 1e-4f) << c.what;
        // The matrices are compared and not the axes, since a half-turn about an axis and about
        // its opposite are the same rotation.
        Matrix4 rebuilt;
        rebuilt.SetFromTransform(rec);
        EXPECT_TRUE(Near(rebuilt, original, 1e-3f)) << c.what;
    }
}

TEST(Matrix4, EulerAnglesRebuildTheRotation) {
    // The cases with pi/2 about y are in gimbal lock: the x and z turns then act about the same
    // line, so many angle pairs give one matrix and only the rebuilt matrix can be compared.
    const float cases[][3] = {{0.3f, -0.4f, 1.1f},    {-2.0f, 1.0f, 3.0f},
                              {0.0f, 0.0f, 0.0f},     {0.7f, kPi / 2, 0.0f},
                              {0.7f, -kPi / 2, 0.0f}, {-1.2f, -kPi / 2, 0.4f}};
    for (const auto& a : cases) {
        const Matrix4 m = EulerMatrix(a[0], a[1], a[2]);
        Vector3 angles;
        m.ToEulerAngles(angles);
        EXPECT_TRUE(Near(EulerMatrix(angles.x, angles.y, angles.z), m, 1e-3f))
            << a[0] << " " << a[1] << " " << a[2];
    }
    // Away from gimbal lock the angles themselves come back.
    Vector3 angles;
    EulerMatrix(0.3f, -0.4f, 1.1f).ToEulerAngles(angles);
    ExpectVector(angles, 0.3f, -0.4f, 1.1f, 1e-5f);
}

TEST(Matrix4, DecompositionsRefuseZeroWeightAndPerspective) {
    // Element 15 is the weight and element 14 belongs to the perspective part of the last row; a
    // record of translation, scale and rotation cannot express either change.
    Matrix4 zeroWeight = Identity();
    zeroWeight.m[15] = 0.0f;
    Matrix4 perspective = Identity();
    perspective.m[14] = 0.5f;
    for (Matrix4* m : {&zeroWeight, &perspective}) {
        const Matrix4 before = *m;
        // The sevens mark the outputs, so a method that writes any part of its result before
        // refusing the matrix is noticed in the x fields below.
        TransformRecord rec = Record({7.0f, 7.0f, 7.0f}, {}, {}, 7.0f);
        Vector3 shear(7.0f), angles(7.0f);
        core_test::Catch<CNotSupportedException>([&] { m->ToTransform(rec); });
        core_test::Catch<CNotSupportedException>([&] { m->ToTransformAndShear(rec, shear); });
        core_test::Catch<CNotSupportedException>([&] { m->ToEulerAngles(angles); });
        EXPECT_TRUE(Near(*m, before, 0.0f));
        EXPECT_EQ(rec.translation.x, 7.0f);
        EXPECT_EQ(shear.x, 7.0f);
        EXPECT_EQ(angles.x, 7.0f);
    }
}

TEST(Matrix4, ProductsWriteAnAffineLastRow) {
    // Neither operand is affine. A full product would put 13*16 + 14*12 + 15*8 + 16*4 = 560 in
    // element 12, but Multiply writes 0, 0, 0, 1 as the last row whatever the operands hold.
    Matrix4 a, b, out;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = float(i + 1);
        b.m[i] = float(16 - i);
    }
    a.Multiply(b, out);
    EXPECT_EQ(out.m[12], 0.0f);
    EXPECT_EQ(out.m[13], 0.0f);
    EXPECT_EQ(out.m[14], 0.0f);
    EXPECT_EQ(out.m[15], 1.0f);
    // Row 0 of a times column 0 of b: 1*16 + 2*12 + 3*8 + 4*4.
    EXPECT_EQ(out.m[0], 80.0f);

    Matrix4 t, s, ts, st;
    t.SetTranslation(1, 2, 3);
    s.SetScale(2, 2, 2);
    t.Multiply(s, ts);    // scale, then translate
    t.PreMultiply(s, st); // translate, then scale
    // Scaling first takes (1, 1, 1) to (2, 2, 2) and then to (3, 4, 5); translating first gives
    // (2, 3, 4) and then (4, 6, 8).
    Vector3 p;
    ts.TransformPoint(Vector3(1.0f, 1.0f, 1.0f), p);
    ExpectVector(p, 3, 4, 5, 0.0f);
    st.TransformPoint(Vector3(1.0f, 1.0f, 1.0f), p);
    ExpectVector(p, 4, 6, 8, 0.0f);

    // An operand may receive the product.
    Matrix4 acc = t;
    acc.Multiply(s, acc);
    EXPECT_TRUE(Near(acc, ts, 0.0f));
}

TEST(Matrix4, InverseAndPointTransformFailures) {
    Matrix4 m, inverse, product;
    m.SetFromTransform(Record({1.0f, 2.0f, 3.0f}, {2.0f, 3.0f, 4.0f}, {1.0f, 1.0f, 0.0f}, 0.7f));
    m.Invert(inverse);
    m.Multiply(inverse, product);
    EXPECT_TRUE(Near(product, Identity(), 1e-5f));
    // A rotation has determinant 1 and the translation adds nothing, so the scales alone give 2 *
    // 3 * 4 = 24.
    EXPECT_NEAR(m.Determinant(), 24.0f, 1e-4f);

    // The determinant is about 1e-27, too small to divide by, so Invert throws and leaves its
    // output as it was.
    Matrix4 tiny = Diagonal(1e-9f, 1e-9f, 1e-9f);
    Matrix4 untouched = Diagonal(5, 5, 5);
    core_test::Catch<cQLOMathException>([&] { tiny.Invert(untouched); });
    EXPECT_TRUE(Near(untouched, Diagonal(5, 5, 5), 0.0f));

    // With this last row the weight of a point equals its z. At z = 1e-7 the division is refused,
    // while (2, 4, 2) has weight 2 and becomes (1, 2, 1).
    Matrix4 projective = Identity();
    projective.m[14] = 1.0f;
    projective.m[15] = 0.0f;
    Vector3 out(7.0f);
    core_test::Catch<cQLOMathException>(
        [&] { projective.TransformPoint(Vector3(0.0f, 0.0f, 1e-7f), out); });
    ExpectVector(out, 7, 7, 7, 0.0f);
    projective.TransformPoint(Vector3(2.0f, 4.0f, 2.0f), out);
    ExpectVector(out, 1, 2, 1, 0.0f);

    Vector3 direction;
    Matrix4 translation;
    translation.SetTranslation(5, 5, 5);
    // A direction has no position, so the translation must not change it.
    translation.TransformDirection(Vector3(1.0f, 2.0f, 3.0f), direction);
    ExpectVector(direction, 1, 2, 3, 0.0f);
}

TEST(Matrix4, DeterminantHelpersTakeColumns) {
    // The columns are (1, 2) and (3, 4), so the result is 1*4 - 3*2 = -2.
    EXPECT_EQ(Determinant2x2(1, 2, 3, 4), -2.0f);
    // Columns (1, 0, 0), (2, 1, 0), (3, 4, 1): upper triangular, determinant 1.
    EXPECT_EQ(Determinant3x3(1, 0, 0, 2, 1, 0, 3, 4, 1), 1.0f);
    EXPECT_EQ(Determinant3x3(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f);
}

TEST(Matrix4, BasisAndTranspose) {
    Matrix4 m;
    // The three vectors become columns, so row 0 holds their x parts: 1, 4, 7.
    m.SetFromBasis(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f), Vector3(7.0f, 8.0f, 9.0f));
    const float expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected[i]) << i;
    // Works in place: elements 1 and 4, which held 4 and 2, change places.
    m.Transpose();
    EXPECT_EQ(m.m[1], 2.0f);
    EXPECT_EQ(m.m[4], 4.0f);
    EXPECT_EQ(m.m[3], 0.0f);
}

TEST(Matrix4, BoxTransform) {
    BoundingBox box;
    box.min.Set(-1, -2, -3);
    box.max.Set(1, 2, 3);
    Matrix4 turn;
    turn.SetRotation(Vector3(0.0f, 0.0f, 1.0f), kPi / 2);
    BoundingBox out;
    // The quarter turn takes (x, y) to (-y, x), so the y range of -2 to 2 becomes the x range and
    // the x range of -1 to 1 becomes the y range; z stays.
    box.Transform(turn, out);
    ExpectVector(out.min, -2, -1, -3);
    ExpectVector(out.max, 2, 1, 3);

    // An empty box transformed is not empty: callers test first.
    BoundingBox empty;
    empty.SetEmpty();
    Matrix4 shift;
    shift.SetTranslation(1, 0, 0);
    empty.Transform(shift, out);
    EXPECT_FALSE(out.IsEmpty());
}

TEST(Matrix4, WriteVRMLOfTheIdentity) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ASSERT_NE(file, nullptr);
    {
        CStdioFile text(file);
        Identity().WriteVRML(&text, 1);
    }
    // The memory stream sets data and size when it is flushed or closed, so the text is read only
    // after fclose. The buffer then belongs to the caller, who frees it.
    std::fclose(file);
    const std::string text(data, size);
    std::free(data);

    const char* cols[4][4] = {{"1.000 ", "0.000 ", "0.000 ", "0.000 "},
                              {"0.000 ", "1.000 ", "0.000 ", "0.000 "},
                              {"0.000 ", "0.000 ", "1.000 ", "0.000 "},
                              {"0.000 ", "0.000 ", "0.000 ", "1.000 "}};
    std::string expected = "\tMatrixTransform  { \n\t\tmatrix \n";
    // Each number has three tabs before it and a space after it, and each group of four ends with
    // three more tabs and a newline. The comparison is exact, so a change in this spacing fails
    // the test.
    for (const auto& col : cols) {
        for (const char* v : col)
            expected += std::string("\t\t\t") + v;
        expected += "\t\t\t\n";
    }
    expected += "\t} \n";
    EXPECT_EQ(text, expected);
}
