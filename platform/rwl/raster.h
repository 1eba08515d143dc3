// Rasters: images read from files, shown as backdrops and used as textures.
#pragma once

#include <vector>

#include "platform/rwl/rwl20.h"

namespace rwl {
// 32-bit pixels 0x00RRGGBB, rows from the top.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};
} // namespace rwl

struct RwlRasterRec {
    rwl::Image image;
};
