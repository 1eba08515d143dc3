#pragma once

#include <cmath>
#include <cstdint>

// A colour channel scaled by 255, truncated toward zero and kept to its low
// 8 bits (1.5 gives 126, -0.5 gives 129). The wrap is taken on the float value
// itself, so values beyond the integer range and NaN convert without undefined
// behaviour; NaN and infinities give 0.
inline uint8_t ColorChannelByte(float unit) {
    const float scaled = unit * 255.0f;
    if (!std::isfinite(scaled)) return 0;
    double wrapped = std::fmod(std::trunc(static_cast<double>(scaled)), 256.0);
    if (wrapped < 0.0) wrapped += 256.0;
    return static_cast<uint8_t>(wrapped);
}
