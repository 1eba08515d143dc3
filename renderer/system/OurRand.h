// The 16-bit pseudo-random generator whose state the caller holds (the
// shading procedures use the library context's first word).
#pragma once

#include <cstdint>

void ourSRand(uint16_t* state, uint16_t seed);

// x' = ((65535 - x) x 397) mod 65537, with 65536 kept as 0; stored and answered.
uint16_t ourRand(uint16_t* state);
