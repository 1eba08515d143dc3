#include "core/Matrix4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CStdioFile.h"

namespace {
constexpr float kPi = 3.14159265358979f;

// The basis of a matrix taken apart: orthonormal columns, signed scales, the
// translation and the shear dot products met on the way.
struct Basis {
    Vector3 c[3];
    Vector3 scale;
    Vector3 translation;
    Vector3 shear;
    bool mirrored = false;
};

// Divides by element 15, refuses perspective, orthonormalises the columns in
// order and turns a mirroring basis into a rotation with negated scales.
Basis Decompose(const Matrix4& src, bool guardZeroLength) {
    const float w = src.m[15];
    if (w == 0.0f) CNotSupportedException::Throw();
    float n[16];
    for (int i = 0; i < 16; ++i)
        n[i] = src.m[i] / w;
    if (n[12] != 0.0f || n[13] != 0.0f || n[14] != 0.0f) CNotSupportedException::Throw();

    Basis b;
    b.translation.Set(n[3], n[7], n[11]);
    for (int j = 0; j < 3; ++j)
        b.c[j].Set(n[j], n[4 + j], n[8 + j]);

    auto normalise = [guardZeroLength](Vector3& v, float length) {
        if (!guardZeroLength || length > 0.0f) v = v / length;
    };
    Vector3& c0 = b.c[0];
    Vector3& c1 = b.c[1];
    Vector3& c2 = b.c[2];
    b.scale.x = c0.Length();
    normalise(c0, b.scale.x);
    b.shear.x = c0.Dot(c1);
    c1 = c1 - c0 * b.shear.x;
    b.scale.y = c1.Length();
    normalise(c1, b.scale.y);
    b.shear.y = c0.Dot(c2);
    c2 = c2 - c0 * b.shear.y;
    b.shear.z = c1.Dot(c2);
    c2 = c2 - c1 * b.shear.z;
    b.scale.z = c2.Length();
    normalise(c2, b.scale.z);

    Vector3 cross;
    if (c2.Dot(c0.Cross(c1, cross)) < 0.0f) {
        b.mirrored = true;
        b.scale *= -1.0f;
        for (Vector3& c : b.c)
            c *= -1.0f;
    }
    return b;
}

// The axis of a rotation close to a half-turn, from its symmetric part
// R + R^T = 2 cos(angle) I + 2 (1 - cos(angle)) a a^T, where the antisymmetric
// differences have all but vanished.
Vector3 HalfTurnAxis(const Basis& b, float angle) {
    const Vector3 &c0 = b.c[0], &c1 = b.c[1], &c2 = b.c[2];
    const float c = std::cos(angle);
    const float k = 1.0f - c;
    const float diag[3] = {c0.x, c1.y, c2.z};
    int big = 0;
    for (int i = 1; i < 3; ++i)
        if (diag[i] > diag[big]) big = i;
    float a[3];
    a[big] = std::sqrt(std::max(0.0f, (diag[big] - c) / k));
    // The remaining components from the symmetric off-diagonal sums.
    const float s01 = c1.x + c0.y, s02 = c2.x + c0.z, s12 = c2.y + c1.z;
    const float sums[3][3] = {{0, s01, s02}, {s01, 0, s12}, {s02, s12, 0}};
    for (int i = 0; i < 3; ++i)
        if (i != big) a[i] = a[big] > 0.0f ? sums[big][i] / (2.0f * k * a[big]) : 0.0f;
    // Keep the orientation the antisymmetric part still tells, when it tells one.
    const float anti[3] = {c1.z - c2.y, c2.x - c0.z, c0.y - c1.x};
    if (anti[big] < 0.0f)
        for (float& v : a)
            v = -v;
    return Vector3(a[0], a[1], a[2]);
}

// The rotation of an orthonormal basis as an axis and an angle.
void AxisAngle(const Basis& b, const Vector3& zeroAxis, Vector3& axis, float& angle) {
    const Vector3 &c0 = b.c[0], &c1 = b.c[1], &c2 = b.c[2];
    const float q = (c0.x + c1.y + c2.z - 1.0f) / 2.0f;
    if (q < -1.0f)
        angle = kPi;
    else if (q > 1.0f)
        angle = 0.0f;
    else
        angle = std::acos(q);
    if (std::fabs(angle) < 1e-6f) {
        axis = zeroAxis;
        angle = 0.0f;
        return;
    }
    const bool halfTurn = std::fabs(angle - kPi) < 1e-6f;
    const float d = -2.0f * std::sin(halfTurn ? angle - 1e-5f : angle);
    axis.Set((c2.y - c1.z) / d, (c0.z - c2.x) / d, (c1.x - c0.y) / d);
    // Near a half-turn the differences above are rounding noise and a pure
    // rotation would lose its axis; a mirrored basis keeps the plain result.
    if (!b.mirrored && angle > kPi - 1e-3f) axis = HalfTurnAxis(b, angle);
}

// The signed cofactor of element (row, col).
float Cofactor(const float* m, int row, int col) {
    int rows[3], cols[3];
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != row) rows[r++] = i;
        if (i != col) cols[c++] = i;
    }
    auto at = [m, &rows, &cols](int r, int c) { return m[4 * rows[r] + cols[c]]; };
    const float minor = Determinant3x3(at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1), at(2, 1),
                                       at(0, 2), at(1, 2), at(2, 2));
    return (row + col) % 2 ? -minor : minor;
}

// out = a x b over the upper three rows, last row 0, 0, 0, 1.
Matrix4 AffineProduct(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
    out.m[15] = 1.0f;
    return out;
}

bool IsZero(const Vector3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
} // namespace

// Small determinants
float Determinant2x2(float a, float b, float c, float d) {
    return a * d - b * c;
}
float Determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h,
                     float l) {
    return a * Determinant2x2(e, f, h, l) - d * Determinant2x2(b, c, h, l) +
           g * Determinant2x2(b, c, e, f);
}

// Construction
void Matrix4::SetIdentity() {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof m);
}
void Matrix4::SetTranslation(float x, float y, float z) {
    SetIdentity();
    m[3] = x;
    m[7] = y;
    m[11] = z;
}
void Matrix4::SetScale(float x, float y, float z) {
    SetIdentity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
}
void Matrix4::SetShear(float a, float b, float c) {
    SetIdentity();
    m[1] = a;
    m[2] = b;
    m[6] = c;
}
void Matrix4::SetRotation(const Vector3& axisIn, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Vector3 a = axisIn;
    const float lengthSquared = a.LengthSquared();
    if (lengthSquared > 0.0f && lengthSquared != 1.0f) a = a / std::sqrt(lengthSquared);
    SetIdentity();
    if (lengthSquared <= 0.0f) return;
    const float x = a.x, y = a.y, z = a.z;
    m[0] = x * x * t + c;
    m[1] = x * y * t - z * s;
    m[2] = x * z * t + y * s;
    m[4] = x * y * t + z * s;
    m[5] = y * y * t + c;
    m[6] = y * z * t - x * s;
    m[8] = x * z * t - y * s;
    m[9] = y * z * t + x * s;
    m[10] = z * z * t + c;
}
void Matrix4::SetFromBasis(const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3* cols[3] = {&a, &b, &c};
    SetIdentity();
    for (int j = 0; j < 3; ++j) {
        m[j] = cols[j]->x;
        m[4 + j] = cols[j]->y;
        m[8 + j] = cols[j]->z;
    }
}

// From a transform record: scales below 0.001 (negative ones too) are raised
// to 0.001, so the matrix stays invertible.
void Matrix4::SetFromTransform(const TransformRecord& rec) {
    Matrix4 s, r, t;
    s.SetIdentity();
    if (!IsZero(rec.scale))
        s.SetScale(std::max(rec.scale.x, 0.001f), std::max(rec.scale.y, 0.001f),
                   std::max(rec.scale.z, 0.001f));
    if (!IsZero(rec.axis))
        r.SetRotation(rec.axis, rec.angle);
    else
        r.SetIdentity();
    if (!IsZero(rec.translation))
        t.SetTranslation(rec.translation.x, rec.translation.y, rec.translation.z);
    else
        t.SetIdentity();
    *this = AffineProduct(AffineProduct(t, r), s);
}
void Matrix4::SetInverseFromTransform(const TransformRecord& rec) {
    auto inverse = [](float f) { return f < 0.001f ? 1000.0f : 1.0f / f; };
    Matrix4 s, r, t;
    s.SetIdentity();
    if (!IsZero(rec.scale))
        s.SetScale(inverse(rec.scale.x), inverse(rec.scale.y), inverse(rec.scale.z));
    if (!IsZero(rec.axis))
        r.SetRotation(rec.axis, -rec.angle);
    else
        r.SetIdentity();
    if (!IsZero(rec.translation))
        t.SetTranslation(-rec.translation.x, -rec.translation.y, -rec.translation.z);
    else
        t.SetIdentity();
    *this = AffineProduct(AffineProduct(s, r), t);
}

// Products; computed into a temporary, so out may also be an operand.
void Matrix4::Multiply(const Matrix4& other, Matrix4& out) const {
    out = AffineProduct(*this, other);
}
void Matrix4::PreMultiply(const Matrix4& other, Matrix4& out) const {
    out = AffineProduct(other, *this);
}
void Matrix4::Transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[4 * r + c], m[4 * c + r]);
}

// Determinant, adjugate and inverse by cofactors
float Matrix4::Determinant() const {
    float det = 0.0f;
    for (int j = 0; j < 4; ++j)
        det += m[j] * Cofactor(m, 0, j);
    return det;
}
void Matrix4::Adjugate(Matrix4& out) const {
    Matrix4 adj;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            adj.m[4 * c + r] = Cofactor(m, r, c);
    out = adj;
}
void Matrix4::Invert(Matrix4& out) const {
    const float det = Determinant();
    if (std::fabs(det) < 1e-24f) ThrowMathException();
    Matrix4 inv;
    Adjugate(inv);
    for (float& e : inv.m)
        e /= det;
    out = inv;
}

// Point and direction transforms
void Matrix4::TransformPoint(const Vector3& p, Vector3& out) const {
    const float x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const float y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const float z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    if (w == 1.0f) {
        out.Set(x, y, z);
        return;
    }
    if (std::fabs(w) < 1e-6f) ThrowMathException();
    out.Set(x / w, y / w, z / w);
}
void Matrix4::TransformDirection(const Vector3& v, Vector3& out) const {
    out.Set(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

// Decompositions
void Matrix4::ToTransform(TransformRecord& rec) {
    const Basis b = Decompose(*this, true);
    Vector3 axis;
    float angle;
    AxisAngle(b, Vector3(0.0f, 0.0f, 0.0f), axis, angle);
    // This matrix without its shear: scaled orthonormal columns.
    const Vector3 scaled[3] = {b.c[0] * b.scale.x, b.c[1] * b.scale.y, b.c[2] * b.scale.z};
    SetFromBasis(scaled[0], scaled[1], scaled[2]);
    m[3] = b.translation.x;
    m[7] = b.translation.y;
    m[11] = b.translation.z;
    rec.translation = b.translation;
    rec.scale = b.scale;
    rec.axis = axis;
    rec.angle = angle;
}
void Matrix4::ToTransformAndShear(TransformRecord& rec, Vector3& shear) const {
    const Basis b = Decompose(*this, true);
    Vector3 axis;
    float angle;
    AxisAngle(b, Vector3(1.0f, 0.0f, 0.0f), axis, angle);
    rec.translation = b.translation;
    rec.scale = b.scale;
    rec.axis = axis;
    rec.angle = angle;
    shear = b.shear;
}
void Matrix4::ToEulerAngles(Vector3& angles) const {
    const Basis b = Decompose(*this, false);
    const Vector3 &c0 = b.c[0], &c1 = b.c[1], &c2 = b.c[2];
    // Rounding can leave |c0.z| a hair above 1, where asin has no value.
    const float sinY = std::min(1.0f, std::max(-1.0f, -c0.z));
    const float ay = std::asin(sinY);
    const float k = std::cos(ay);
    if (k > 1e-6f) {
        angles.Set(std::atan2(c1.z / k, c2.z / k), ay, std::atan2(c0.y / k, c0.x / k));
        return;
    }
    // Gimbal lock: only x together with z is known; z is taken as 0. Column 1
    // is then (sin(y) sin(x), cos(x), 0), so the sign of sin(y) enters x.
    const float ax = sinY < 0.0f ? std::atan2(-c1.x, c1.y) : std::atan2(c1.x, c1.y);
    angles.Set(ax, ay, 0.0f);
}

// VRML text: every value is its own run with its own tabs, which VRML reads as
// white space; each line holds one column, the transpose VRML expects.
void Matrix4::WriteVRML(CStdioFile* file, int indent) const {
    std::string line;
    line.reserve(512);
    WriteVRMLLine(file, indent, line, "%s %s\n", VRMLKeywordTable[22], VRMLKeywordTable[38]);
    WriteVRMLLine(file, indent + 1, line, "%s\n", VRMLKeywordTable[69]);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i)
            WriteVRMLLine(file, indent + 2, line, "%1.3f ", m[4 * i + j]);
        WriteVRMLLine(file, indent + 2, line, "\n");
    }
    WriteVRMLLine(file, indent, line, "%s\n", VRMLKeywordTable[39]);
}

// Archive form
CArchive& operator<<(CArchive& ar, const Matrix4& m) {
    ar.WriteFloats(m.m, 16);
    return ar;
}
CArchive& operator>>(CArchive& ar, Matrix4& m) {
    float in[16];
    ar.ReadFloats(in, 16);
    std::memcpy(m.m, in, sizeof in);
    return ar;
}
