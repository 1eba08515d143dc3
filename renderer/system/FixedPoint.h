// 16.16 fixed-point arithmetic.
#pragma once

#include <cstdint>

// a x b / 65536, computed in double and truncated toward zero (saturating
// where the product leaves the 32-bit range).
int32_t mulFix1616(int32_t a, int32_t b);
