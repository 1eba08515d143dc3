// The threshold matrices of ordered dithering, row index first: a 16x16
// dispersed-dot matrix holding every value 0..255 once, and an 8x8
// clustered-dot screen (64, 76 and 164 occur twice in it).
#pragma once

#include <cstdint>

extern const uint8_t kDitherMatrix16[16][16];
extern const uint8_t kDitherMatrix8[8][8];
