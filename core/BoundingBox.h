#pragma once

#include "core/Vector3.h"

class CArchive;

struct Matrix4;

// An axis-aligned box: minimum and maximum corners, 24 bytes. The empty box
// has minimum 1e10 and maximum -1e10 so that extending it by anything works.
struct BoundingBox {
    Vector3 min;
    Vector3 max;

    void SetEmpty();
    // Tests the x components alone, bit for bit.
    bool IsEmpty() const;
    void SetHalfExtents(const Vector3& v);
    void ExtendByPoint(const Vector3& p);
    void ExtendByBox(const BoundingBox& b);
    // Corner k takes max x for bit 2 of k, max y for bit 1, max z for bit 0.
    void GetCorners(Vector3 corners[8]) const;
    // The box around the eight transformed corners; throws the math exception
    // when a corner's homogeneous coordinate is almost zero.
    void Transform(const Matrix4& m, BoundingBox& out) const;
};
static_assert(sizeof(BoundingBox) == 24, "BoundingBox is 24 bytes");

constexpr float kBoxEmptyMin = 1e10f;
constexpr float kBoxEmptyMax = -1e10f;

// Archive form: minimum, then maximum.
CArchive& operator<<(CArchive& ar, const BoundingBox& b);
CArchive& operator>>(CArchive& ar, BoundingBox& b);
