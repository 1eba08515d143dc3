// Bytes from computed values: the low byte of the integer part, as a two's
// complement integer would hold it, without any out-of-range conversion.
// Values that are not numbers or infinite give 0.
#pragma once

#include <cmath>
#include <cstdint>

inline uint8_t LowByteOf(double value) {
    if (!std::isfinite(value)) return 0;
    double rest = std::fmod(std::trunc(value), 256.0);
    if (rest < 0) rest += 256.0;
    return static_cast<uint8_t>(rest);
}
