// The lattice permutation of the gradient noise: a fixed arrangement of the
// integers 0..255, shared by every noise-driven texture.
#pragma once

#include <array>
#include <cstdint>

// Every value 0..255 appears exactly once.
extern const std::array<uint8_t, 256> kNoisePermutation;
