// The caller-held 16-bit generator.
#include "renderer/system/OurRand.h"

void ourSRand(uint16_t* state, uint16_t seed) {
    *state = seed;
}
