// Numeric helpers of the procedural textures.
#include "hqrender/TextureMath.h"

#include <cfloat>
#include <cmath>

#include "renderer/procs/UserSample.h"

namespace {

// A double result brought back into float without overflowing to infinity.
float toFiniteFloat(double v) {
    // NaN has to go first, since it fails both comparisons below and would reach the cast.
    if (std::isnan(v)) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

} // namespace

float smoothStep(float low, float high, float x) {
    // Together with the next test this also covers low equal to high: one of the two returns, so
    // the division never sees a zero width.
    if (std::isnan(x) || x <= low) return 0.0f;
    if (x >= high) return 1.0f;
    const float t = (x - low) / (high - low);
    return t * t * (3.0f - 2.0f * t);
}

float clampValue(float x, float low, float high) {
    // Negated so that NaN, which fails every comparison, also lands on low.
    if (!(x >= low)) return low;
    return x > high ? high : x;
}

float fracAbs(float a) {
    if (!std::isfinite(a)) return 0.0f;
    const float m = std::fabs(a);
    // Mirrors negatives instead of wrapping them: -0.25 gives 0.25, not 0.75.
    return m - std::floor(m);
}

float evalSpline(float x, int n, const float* knots) {
    if (n < 4) return 0.0f;
    const int spans = n - 3;
    const float xs = clampValue(x, 0.0f, 1.0f) * static_cast<float>(spans);
    int span = static_cast<int>(xs);
    // x = 1 gives xs equal to spans; stepping back one span, with t = 1, keeps k[3] inside the
    // table. With 7 knots there are 4 spans, and x = 0.6 gives xs 2.4, span 2 and t 0.4, using
    // knots 2 to 5.
    if (span > spans - 1) span = spans - 1;
    const float t = xs - static_cast<float>(span);
    const float* k = knots + span;
    const float c3 = -0.5f * k[0] + 1.5f * k[1] - 1.5f * k[2] + 0.5f * k[3];
    const float c2 = k[0] - 2.5f * k[1] + 2.0f * k[2] - 0.5f * k[3];
    const float c1 = -0.5f * k[0] + 0.5f * k[2];
    const float c0 = k[1];
    // Runs from k[1] at t = 0 to k[2] at t = 1, so the table's first and last knots only shape the
    // slope.
    return ((c3 * t + c2) * t + c1) * t + c0;
}

void perturbNormal(UserSample& s, double du, double dv) {
    double n[3];
    for (int c = 0; c < 3; ++c)
        n[c] = static_cast<double>(s.normal[c]) + du * static_cast<double>(s.tangent1[c]) -
               dv * static_cast<double>(s.tangent2[c]);
    const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Catches a normal cancelled to zero as well as one whose squared length overflowed or is NaN.
    const bool usable = len2 > 0.0 && std::isfinite(len2);
    const double inv = usable ? 1.0 / std::sqrt(len2) : 0.0;
    for (int c = 0; c < 3; ++c)
        s.normal[c] = usable ? toFiniteFloat(n[c] * inv) : 0.0f;
}

void blendColor(UserSample& s, const float c[4]) {
    const double a = c[3];
    for (int colour = 0; colour < 2; ++colour) {
        // The pair is two groups of four floats, the second starting at index 4.
        float* rgb = s.colorPair + 4 * colour;
        for (int ch = 0; ch < 3; ++ch)
            rgb[ch] = toFiniteFloat((1.0 - a) * rgb[ch] + a * static_cast<double>(c[ch]));
    }
}

void setAlphas(UserSample& s, float alpha) {
    s.colorPair[3] = alpha;
    s.colorPair[7] = alpha;
}
