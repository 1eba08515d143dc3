// The caller-held 16-bit generator.
#include "renderer/system/OurRand.h"

void ourSRand(uint16_t* state, uint16_t seed) {
    *state = seed;
}

uint16_t ourRand(uint16_t* state) {
    const uint32_t next = ((65535u - *state) * 397u) % 65537u;
    *state = static_cast<uint16_t>(next == 65536u ? 0u : next);
    return *state;
}
