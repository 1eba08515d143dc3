// 3-vectors as three consecutive floats x, y, z. Every result may be an input.
#pragma once

#include <cmath>

// a - b.
void vecSub(const float* a, const float* b, float* result);

// v x s.
inline void vecScale(const float* v, float s, float* result) {
    result[0] = v[0] * s;
    result[1] = v[1] * s;
    result[2] = v[2] * s;
}

inline float vecDot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
void vecCross(const float* a, const float* b, float* result);

// The Euclidean length; 0 for the zero vector. The squares are summed in
// order from 0 (a zero component adds an exact 0).
inline float vecLength(const float* v) {
    const float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return sum == 0.0f ? 0.0f : std::sqrt(sum);
}

// v / length, answering 0; the zero vector gives the zero vector and 1.
inline int vecNormalize(const float* v, float* result) {
    const float length = vecLength(v);
    if (length == 0.0f) {
        result[0] = result[1] = result[2] = 0.0f;
        return 1;
    }
    vecScale(v, 1.0f / length, result);
    return 0;
}
