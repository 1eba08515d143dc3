// Vector normalisation.
#include "renderer/core/FastMath.h"

#include <cmath>

// Tiny components are left out of the length but still scaled, so a vector
// of only tiny components is refused rather than divided by zero.
ZvStatus normalizeVec(const float* in, float* out) {
    float len2 = 0.0f;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(in[i]) > 1.1e-19f) len2 += in[i] * in[i];
    if (len2 == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        return INVALID_VECTOR;
    }
    const float s = 1.0f / std::sqrt(len2);
    out[0] = in[0] * s;
    out[1] = in[1] * s;
    out[2] = in[2] * s;
    return 0;
}
