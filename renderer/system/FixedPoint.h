// 16.16 fixed-point arithmetic.
#pragma once

#include <cstdint>

// a x b / 65536, computed in double and truncated toward zero (saturating
// where the product leaves the 32-bit range). Inline: edges step with it.
inline int32_t mulFix1616(int32_t a, int32_t b) {
    const double product = static_cast<double>(a) * static_cast<double>(b) * (1.0 / 65536.0);
    if (product >= 2147483647.0) return INT32_MAX;
    if (product <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(product);
}
