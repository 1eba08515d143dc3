// Fixed-point conversion and vector normalisation.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// Each value times 65536, truncated toward zero, as signed 16.16 fixed point
// (saturated to the int32 range; NaN gives 0). Answers the last value written
// (0 when n is 0).
int32_t floatToFix(const float* in, int32_t* out, int32_t n);

// in / |in|, leaving components of magnitude at most 1.1e-19 out of the
// squared length (their squares are below float range). A zero length gives
// (0, 0, 0) and INVALID_VECTOR. The output may be the input.
ZvStatus normalizeVec(const float* in, float* out);
