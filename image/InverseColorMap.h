// The nearest palette entry of every colour, on a 32x32x32 grid: cell
// (r, g, b) holds the index whose colour lies closest (squared distance) to
// (8r, 8g, 8b), the lower index on a tie. Built once per palette mapping, then
// one table read per pixel.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/win32_gdi.h"

class InverseColorMap {
  public:
    static constexpr int kCells = 32768;

    // entries is the palette's length, 1 to 256.
    InverseColorMap(const RGBQUAD* palette, int entries);

    uint8_t Lookup(int red, int green, int blue) const {
        return m_cells[((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)];
    }

  private:
    std::unique_ptr<uint8_t[]> m_cells;
};
