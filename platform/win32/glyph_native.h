// Writing a FreeType outline in the native polygon-header and curve-record
// form. Internal to the layer.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace qlowin {

// One polygon per contour of two points or more: a TTPOLYGONHEADER, then
// line, quadratic-spline and cubic-spline records that end at the start
// point. Points are 16.16 fixed-point pixels, little-endian.
std::vector<uint8_t> nativeOutline(const FT_Outline& outline);

} // namespace qlowin
