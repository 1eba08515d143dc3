// Reading the pixels of a device-independent bitmap. Internal to the layer.
#pragma once

#include <cstddef>

#include "platform/win32/win32_gdi.h"

namespace qlowin {

// The layout of a bitmap as its information header describes it.
struct DibLayout {
    int width = 0;
    int height = 0; // rows, always positive
    bool bottomUp = true;
    int bitCount = 0;
    size_t stride = 0; // bytes per row, a multiple of 4
    uint32_t palette[256] = {};
    int paletteCount = 0;
    uint32_t masks[3] = {}; // red, green, blue for 16 and 32 bits per pixel
    int shifts[3] = {};
    int widths[3] = {};
};

// Reads and checks the header and its colour table or masks; false for a
// header this layer cannot draw (compression, bit count, palette colours).
bool readDibLayout(const BITMAPINFO* info, UINT colorUse, DibLayout& layout);

// The pixel (blue in the low byte, then green, red) at x of a row.
uint32_t dibPixel(const DibLayout& layout, const uint8_t* row, int x);

} // namespace qlowin
