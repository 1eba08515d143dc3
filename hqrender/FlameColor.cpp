// The colour of "flames".
#include "hqrender/FlameColor.h"

#include <cmath>

namespace {

// base^power by repeated squaring, so a huge count costs at most 31 steps;
// a count below 1 multiplies no factor and gives 1.
float powerOf(float base, int32_t count) {
    float result = 1.0f;
    if (count < 1) return result;
    auto n = static_cast<uint32_t>(count);
    float factor = base;
    while (n != 0) {
        if ((n & 1u) != 0) result *= factor;
        n >>= 1;
        if (n != 0) factor *= factor;
    }
    return result;
}

} // namespace

void flameColor(const FlamesData& f, float x, float y, float out[4]) {
    float largest = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float k = f.gamma[c] - x * x * f.beta[c];
        float value = 0.0f;
        if (k >= y && k != 0.0f) {
            const float lit = (1.0f - powerOf(y / k, f.fade)) * std::fmax(k, 0.0f);
            value = lit < 1.0f ? lit : 1.0f;
            if (std::isnan(value)) value = 0.0f;
        }
        out[c] = value;
        if (k > largest) largest = k; // NaN never wins
    }
    const float m = largest < 1.0f ? largest : 1.0f;
    out[3] = f.alpha < m ? 1.0f : m;
}
