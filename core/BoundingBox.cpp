/*
 * Builds, grows, transforms and streams an axis-aligned box. Growth is a plain minimum and maximum
 * per axis and needs no empty test, because the inverted empty limits give way to any point within
 * 1e10. Transform and loading work in locals and assign last, so an exception leaves the target
 * unchanged.
 */
#include "core/BoundingBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Matrix4.h"
#include "platform/classlib/CArchive.h"

// Empty state
void BoundingBox::SetEmpty() {
    min.Set(kBoxEmptyMin, kBoxEmptyMin, kBoxEmptyMin);
    max.Set(kBoxEmptyMax, kBoxEmptyMax, kBoxEmptyMax);
}
// One matching limit is enough: a box whose min.x alone is still 1e10 counts as empty.
bool BoundingBox::IsEmpty() const {
    const float emptyMin = kBoxEmptyMin, emptyMax = kBoxEmptyMax;
    return std::memcmp(&min.x, &emptyMin, sizeof(float)) == 0 ||
           std::memcmp(&max.x, &emptyMax, sizeof(float)) == 0;
}

// Construction and growth
void BoundingBox::SetHalfExtents(const Vector3& v) {
    // The absolute values keep min at or below max: an extent of -2 gives -2 to 2.
    max.Set(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
    min.Set(-max.x, -max.y, -max.z);
}
void BoundingBox::ExtendByPoint(const Vector3& p) {
    min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}
void BoundingBox::ExtendByBox(const BoundingBox& b) {
    min.Set(std::min(min.x, b.min.x), std::min(min.y, b.min.y), std::min(min.z, b.min.z));
    max.Set(std::max(max.x, b.max.x), std::max(max.y, b.max.y), std::max(max.z, b.max.z));
}

// Corners and transformation
void BoundingBox::GetCorners(Vector3 corners[8]) const {
    for (int k = 0; k < 8; ++k)
        corners[k].Set(k & 4 ? max.x : min.x, k & 2 ? max.y : min.y, k & 1 ? max.z : min.z);
}
void BoundingBox::Transform(const Matrix4& m, BoundingBox& out) const {
    Vector3 corners[8];
    GetCorners(corners);
    BoundingBox result;
    for (int k = 0; k < 8; ++k) {
        Vector3 p;
        m.TransformPoint(corners[k], p);
        // The first corner sets both limits, since result was never given the empty state that
        // growth starts from.
        if (k == 0) {
            result.min = p;
            result.max = p;
        } else {
            result.ExtendByPoint(p);
        }
    }
    out = result;
}

// Archive form
CArchive& operator<<(CArchive& ar, const BoundingBox& b) {
    return ar << b.min << b.max;
}
CArchive& operator>>(CArchive& ar, BoundingBox& b) {
    BoundingBox in;
    ar >> in.min >> in.max;
    b = in;
    return ar;
}
