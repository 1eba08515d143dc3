#pragma once

#include "core/TransformRecord.h"
#include "core/Vector3.h"

class CStdioFile;

class CArchive;

// A 4x4 matrix of floats stored row by row (element 4r + c). Points are column
// vectors multiplied on the right, so the translation lies in elements 3, 7
// and 11. Rotations are right-handed, angles in radians.
struct Matrix4 {
    float m[16] = {};

    // Construction; each overwrites all sixteen elements.
    void SetIdentity();
    void SetTranslation(float x, float y, float z);
    void SetScale(float x, float y, float z);
    // x' = x + a y + b z, y' = y + c z.
    void SetShear(float a, float b, float c);
    // A zero axis gives the identity whatever the angle.
    void SetRotation(const Vector3& axis, float angle);
    // Columns 0 to 2 are a, b and c.
    void SetFromBasis(const Vector3& a, const Vector3& b, const Vector3& c);
    // T x R x S of the record, and its inverse S' x R' x T'.
    void SetFromTransform(const TransformRecord& record);
    void SetInverseFromTransform(const TransformRecord& record);
    void Assign(const Matrix4& o) { *this = o; }

    // Products. Both compute the upper three rows and set the last row to
    // 0, 0, 0, 1: they compose affine matrices.
    void Multiply(const Matrix4& other, Matrix4& out) const;    // out = this x other
    void PreMultiply(const Matrix4& other, Matrix4& out) const; // out = other x this
    void Transpose();
    float Determinant() const;
    void Adjugate(Matrix4& out) const;
    // Throws the math exception when |determinant| < 1e-24; out is then untouched.
    void Invert(Matrix4& out) const;

    // The full product with w; divides unless w is exactly 1 and throws the
    // math exception when |w| < 1e-6.
    void TransformPoint(const Vector3& p, Vector3& out) const;
    // The upper-left 3x3 part only.
    void TransformDirection(const Vector3& v, Vector3& out) const;

    // Decompositions. All throw the not-supported exception for a zero
    // element 15 or a perspective part. ToTransform also rewrites this matrix
    // without its shear.
    void ToTransform(TransformRecord& record);
    void ToTransformAndShear(TransformRecord& record, Vector3& shear) const;
    // Angles about x, y and z of the rotation part Rz x Ry x Rx.
    void ToEulerAngles(Vector3& angles) const;

    // A MatrixTransform node holding this matrix transposed, one column per line.
    void WriteVRML(CStdioFile* file, int indent) const;
};
static_assert(sizeof(Matrix4) == 64, "Matrix4 is 64 bytes");

float Determinant2x2(float a, float b, float c, float d);
// The matrix with columns (a, b, c), (d, e, f), (g, h, l).
float Determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h,
                     float l);

// Archive form: the sixteen floats in element order.
CArchive& operator<<(CArchive& ar, const Matrix4& m);
CArchive& operator>>(CArchive& ar, Matrix4& m);
