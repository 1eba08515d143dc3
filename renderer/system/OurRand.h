// The 16-bit pseudo-random generator whose state the caller holds (the
// shading procedures use the library context's first word).
#pragma once

#include <cstdint>

void ourSRand(uint16_t* state, uint16_t seed);

// x' = ((65535 - x) x 397) mod 65537, with 65536 kept as 0; stored and answered.
// The product p = 65536 hi + lo is congruent to lo - hi, since 65536 is -1
// modulo 65537; a negative lo - hi takes 65537 more, which as 16 bits is one
// more, and 65536 as 16 bits is the 0 that it is kept as.
inline uint16_t ourRand(uint16_t* state) {
    const uint32_t product = (65535u - *state) * 397u;
    const uint32_t lo = product & 0xFFFFu;
    const uint32_t hi = product >> 16;
    *state = static_cast<uint16_t>(lo - hi + (lo < hi ? 1u : 0u));
    return *state;
}
