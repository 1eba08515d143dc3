/*
 * Aligns and blends rotation keys. The blend does not align by itself, so a caller wanting the
 * short way aligns q1 first.
 */
#include "core/Quaternion.h"

#include <cmath>

// Hemisphere alignment
void AlignQuaternionHemisphere(const float q0[4], float q1[4]) {
    float sum = 0.0f, difference = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sum += (q0[i] + q1[i]) * (q0[i] + q1[i]);
        difference += (q0[i] - q1[i]) * (q0[i] - q1[i]);
    }
    // sum - difference is four times the dot product, so this flips q1 when the dot product is
    // negative.
    if (sum < difference)
        for (int i = 0; i < 4; ++i)
            q1[i] = -q1[i];
}

// Spherical blend
void QuaternionSlerp(const float q0[4], const float q1[4], float u, float out[4]) {
    float d = 0.0f;
    for (int i = 0; i < 4; ++i)
        d += q0[i] * q1[i];
    float w0 = 1.0f - u, w1 = u;
    // Near d = 1 the divisor s nears 0, so the linear weights stay; a d rounded above 1 also skips
    // acos here.
    if (1.0f - d > 1e-6f) {
        const float w = std::acos(d < -1.0f ? -1.0f : d);
        const float s = std::sin(w);
        w0 = std::sin((1.0f - u) * w) / s;
        w1 = std::sin(u * w) / s;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = q0[i] * w0 + q1[i] * w1;
}
