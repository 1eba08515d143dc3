// Fixed-point conversion and vector normalisation.
#pragma once

#include <cmath>
#include <cstdint>

#include "renderer/system/ZvStatus.h"

// A float truncated toward zero to an int32, saturated to its range (NaN
// gives 0): a value outside the range has no conversion of its own.
inline int32_t saturatedInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Each value times 65536, truncated toward zero, as signed 16.16 fixed point
// (saturated to the int32 range; NaN gives 0). Answers the last value written
// (0 when n is 0). Inline: the scan converts every vertex and edge with it.
inline int32_t floatToFix(const float* in, int32_t* out, int32_t n) {
    int32_t last = 0;
    for (int32_t i = 0; i < n; ++i) {
        last = saturatedInt(in[i] * 65536.0f);
        out[i] = last;
    }
    return last;
}

// in / |in|, leaving components of magnitude at most 1.1e-19 out of the
// squared length (their squares are below float range). A zero length gives
// (0, 0, 0) and INVALID_VECTOR. The output may be the input.
ZvStatus normalizeVec(const float* in, float* out);
