// 3-vectors as three consecutive floats x, y, z. Every result may be an input.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

#if defined(__SSE__)
// Four vectors side by side (12 floats) as their x, y and z lanes, and back.
inline void vecLoadFour(const float* v, __m128& x, __m128& y, __m128& z) {
    // a, b, c hold x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
    const __m128 a = _mm_loadu_ps(v);
    const __m128 b = _mm_loadu_ps(v + 4);
    const __m128 c = _mm_loadu_ps(v + 8);
    x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                       _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
}

inline void vecStoreFour(float* v, __m128 x, __m128 y, __m128 z) {
    _mm_storeu_ps(v, _mm_shuffle_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 0, 0)),
                                    _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0)),
                                    _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(v + 4, _mm_shuffle_ps(_mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1)),
                                        _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(v + 8, _mm_shuffle_ps(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
}

// Four vectors side by side (12 floats) in place through f, which maps their
// x, y and z lanes to new ones.
template <typename F> inline void vecFourAtOnce(float* v, F f) {
    __m128 x, y, z;
    vecLoadFour(v, x, y, z);
    f(x, y, z);
    vecStoreFour(v, x, y, z);
}

// The dot products of four pairs of vectors given as lanes, summed x, y, z
// in that order.
inline __m128 vecDotFour(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// The squared lengths x x + y y + z z, summed in that order.
inline __m128 vecSquaredLengths(__m128 x, __m128 y, __m128 z) {
    return vecDotFour(x, y, z, x, y, z);
}
#endif

// n vectors side by side, each scaled by 1 / its length where that length
// (the square root of x x + y y + z z, summed in that order) is above 0;
// others (zero, or with a not-a-number) stay as they are. Four at a time
// where the vector unit allows, with the same single-precision operations
// per vector.
inline void vecNormalizeEach(float* v, int32_t n) {
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 4 <= n; i += 4, v += 12) {
        vecFourAtOnce(v, [](__m128& x, __m128& y, __m128& z) {
            const __m128 len = _mm_sqrt_ps(vecSquaredLengths(x, y, z));
            const __m128 keep = _mm_cmpgt_ps(len, _mm_setzero_ps());
            const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), len);
            x = _mm_or_ps(_mm_and_ps(keep, _mm_mul_ps(x, k)), _mm_andnot_ps(keep, x));
            y = _mm_or_ps(_mm_and_ps(keep, _mm_mul_ps(y, k)), _mm_andnot_ps(keep, y));
            z = _mm_or_ps(_mm_and_ps(keep, _mm_mul_ps(z, k)), _mm_andnot_ps(keep, z));
        });
    }
#endif
    for (; i < n; ++i, v += 3) {
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len > 0.0f) {
            const float k = 1.0f / len;
            v[0] *= k;
            v[1] *= k;
            v[2] *= k;
        }
    }
}

// vecNormalize on each of n vectors side by side, in place: a squared
// length of 0 gives the zero vector. Four at a time where the vector unit
// allows, with the same single-precision operations per vector.
inline void vecNormalizeAll(float* v, int32_t n) {
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 4 <= n; i += 4, v += 12) {
        vecFourAtOnce(v, [](__m128& x, __m128& y, __m128& z) {
            const __m128 sum = vecSquaredLengths(x, y, z);
            const __m128 zero = _mm_cmpeq_ps(sum, _mm_setzero_ps());
            const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(sum));
            x = _mm_andnot_ps(zero, _mm_mul_ps(x, k));
            y = _mm_andnot_ps(zero, _mm_mul_ps(y, k));
            z = _mm_andnot_ps(zero, _mm_mul_ps(z, k));
        });
    }
#endif
    for (; i < n; ++i, v += 3)
        vecNormalize(v, v);
}
