// Vectors and 4x4 matrices of the engine: points are row vectors multiplied
// on the left (p' = p M), elements stored row by row.
#pragma once

#include <cmath>

#include "platform/rwl/rwl20.h"

namespace rwl {

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A unit vector along v; a zero vector stays zero.
inline Vec3 normalized(Vec3 v) {
    const float len2 = dot(v, v);
    if (len2 <= 0.0f) return {0.0f, 0.0f, 0.0f};
    return v * (1.0f / std::sqrt(len2));
}

struct Mat4 {
    float m[16];
};

Mat4 identity();
// a then b: p (a b).
Mat4 multiply(const Mat4& a, const Mat4& b);
inline Vec3 transformPoint(const Mat4& t, Vec3 p) {
    const float* m = t.m;
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
            p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

} // namespace rwl

struct RwlMatrixRec {
    rwl::Mat4 matrix;
};
