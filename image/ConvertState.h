// What a pixmap keeps between BeginConvert and EndConvert: the type, the next
// row to fill, and what the type needs across rows. Error rows hold width + 1
// ints per channel (red, green, blue), the last entry taking the shares that
// fall past the last pixel; the two sets alternate as current and next row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/InverseColorMap.h"

struct ConvertState {
    int32_t type = 0;
    int32_t nextRow = 0;
    int32_t ditherRow = 0; // ordered dither: matrix row of the last row
    std::vector<int32_t> errors[2][3];
    int32_t current = 0; // which set holds the current row's errors
    // Error diffusion onto the colour cube, indexed by a channel value.
    int32_t redPart[256] = {};
    int32_t greenPart[256] = {};
    int32_t bluePart[256] = {};
    int32_t levelValue[256] = {};
    std::unique_ptr<InverseColorMap> colorMap; // palette mapping at 8 bits
};
