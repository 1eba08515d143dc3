// The compositing procedures of the renderer record.
#include "renderer/core/Combine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

int32_t floatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const int32_t kOneBits = floatBits(1.0f);
constexpr int32_t kNegativeZeroBits = INT32_MIN;

// "At least 1" compares the bit patterns as signed integers, so every
// negative alpha (an additive surface) counts as below 1.
bool atLeastOne(float alpha) {
    return floatBits(alpha) >= kOneBits;
}

// An alpha is negative when its sign bit is set, except for -0.
bool isNegative(float alpha) {
    const int32_t bits = floatBits(alpha);
    return bits < 0 && bits != kNegativeZeroBits;
}

float overAlpha(float frontAlpha, float backAlpha) {
    return 1.0f - (1.0f - backAlpha) * (1.0f - frontAlpha);
}

// The alpha of the scaled forms: an additive back keeps the front's alpha.
float scaledAlpha(float frontAlpha, float backAlpha) {
    return isNegative(backAlpha) ? frontAlpha : overAlpha(frontAlpha, backAlpha);
}

} // namespace

// Plain colour records.
void combineOverScaled(const float* front, const float* back, float* result) {
    if (atLeastOne(front[3])) {
        std::memmove(result, front, 4 * sizeof(float));
        return;
    }
    const float k = (1.0f - front[3]) * std::fabs(back[3]);
    float out[4];
    for (int c = 0; c < 3; ++c)
        out[c] = back[c] * k + front[c];
    out[3] = scaledAlpha(front[3], back[3]);
    std::memcpy(result, out, sizeof out);
}

void combineOver(const float* front, const float* back, float* result) {
    const float k = 1.0f - front[3];
    float out[4];
    for (int c = 0; c < 3; ++c)
        out[c] = k * back[c] + front[c];
    out[3] = overAlpha(front[3], back[3]);
    std::memcpy(result, out, sizeof out);
}

// Records with a filter colour after the alpha.
void combineFilterScaled(const float* front, const float* back, float* result) {
    if (atLeastOne(front[3])) {
        std::memmove(result, front, 4 * sizeof(float));
        return;
    }
    const float k = (1.0f - front[3]) * std::fabs(back[3]);
    float out[7];
    for (int c = 0; c < 3; ++c)
        out[c] = front[4 + c] * back[c] * k + front[c];
    out[3] = scaledAlpha(front[3], back[3]);
    const bool filter = !atLeastOne(back[3]);
    for (int c = 0; c < 3; ++c)
        out[4 + c] = filter ? back[4 + c] * front[4 + c] : result[4 + c];
    std::memcpy(result, out, sizeof out);
}

void combineFilterOver(const float* front, const float* back, float* result) {
    const float k = 1.0f - front[3];
    float out[7];
    for (int c = 0; c < 3; ++c)
        out[c] = k * front[4 + c] * back[c] + front[c];
    out[3] = overAlpha(front[3], back[3]);
    const bool filter = !atLeastOne(back[3]);
    for (int c = 0; c < 3; ++c)
        out[4 + c] = filter ? back[4 + c] * front[4 + c] : result[4 + c];
    std::memcpy(result, out, sizeof out);
}
