/*
 * Gives a vector its length, a packed colour, a 2D hit test and an archive form.
 */
#include "core/Vector3.h"

#include <algorithm>
#include <cmath>

#include "core/ColorChannel.h"
#include "platform/classlib/CArchive.h"

// Lengths
float Vector3::Length() const {
    return std::sqrt(LengthSquared());
}
void Vector3::Normalize() {
    const float length = Length();
    if (length <= 0.0f) {
        // A zero vector has no direction to keep, so it becomes the unit diagonal, about 1/sqrt(3)
        // on each axis, instead of dividing by zero.
        Set(0.57735f, 0.57735f, 0.57735f);
        return;
    }
    x /= length;
    y /= length;
    z /= length;
}

// Colour
uint32_t Vector3::ToColorRef() const {
    // x goes into the lowest byte, y into the next and z into the third.
    return uint32_t(ColorChannelByte(x)) | uint32_t(ColorChannelByte(y)) << 8 |
           uint32_t(ColorChannelByte(z)) << 16;
}

// Picking: a bounding-rectangle reject, then the squared distance to the line.
int Vector3::IsNearSegment2D(const Vector3& a, const Vector3& b, float t) const {
    if (std::min(a.x, b.x) - t > x || x > std::max(a.x, b.x) + t) return 0;
    if (std::min(a.y, b.y) - t > y || y > std::max(a.y, b.y) + t) return 0;
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The cross product of the segment and the offset from a; its square over the squared segment
    // length is the squared distance to the line.
    const float c = dx * (y - a.y) - dy * (x - a.x);
    // A zero-length segment gives 0/0; the comparison with NaN is false.
    const float d2 = c * c / (dx * dx + dy * dy);
    // For a = (0, 0), b = (10, 0), point (5, 3) and t = 3, c is 30 and d2 is 900 / 100 = 9, so 18
    // >= 9 gives 1.
    return 2.0f * t * t >= d2 ? 1 : 0;
}

// Archive form
CArchive& operator<<(CArchive& ar, const Vector3& v) {
    const float xyz[3] = {v.x, v.y, v.z};
    ar.WriteFloats(xyz, 3);
    return ar;
}
CArchive& operator>>(CArchive& ar, Vector3& v) {
    float xyz[3];
    ar.ReadFloats(xyz, 3);
    v = Vector3(xyz[0], xyz[1], xyz[2]);
    return ar;
}
