// The z-buffered triangle filler: Gouraud colour, optionally a
// perspective-correct texture.
#pragma once

#include <cstddef>

#include "platform/rwl/raster.h"

namespace rwl {

// Where triangles land: row y of the colour image at colour0 + y * colourPitch.
struct RasterTarget {
    uint32_t* colour0;
    ptrdiff_t colourPitch;
    float* depth0; // rows from the top, depthPitch floats apart
    ptrdiff_t depthPitch;
    int32_t clip[4]; // x0, y0, x1, y1 (exclusive)
};

// A projected corner: image position, 1 / depth, colour 0 to 255 and, for
// textured triangles, u / depth and v / depth.
struct RasterVertex {
    float x, y, invZ;
    float r, g, b;
    float uz, vz;
};

enum class TextureUse { None, Decal, Modulate };

void fillTriangle(const RasterTarget& target, const RasterVertex& a, const RasterVertex& b,
                  const RasterVertex& c, const Image* texture, TextureUse use);

} // namespace rwl
