// Line rasterisation onto a surface, clipped to it. Internal to the layer.
#pragma once

#include "platform/win32/gdi_objects.h"

namespace qlowin {

struct LinePen {
    int style = PS_SOLID;
    int width = 1;
    uint32_t color = 0;
    bool opaqueGaps = false; // dashed pens paint their gaps in the gap colour
    uint32_t gapColor = 0;
    std::vector<POINT> tip; // offsets of the round tip of a pen wider than 1
};

// The pen and background of a DC as the rasteriser needs them.
LinePen linePenOf(const DCState& state);

// Draws from (x0, y0) up to, not including, (x1, y1); pens wider than one
// pixel draw round ends and include the end point. dashPhase says how far
// the dash pattern has run and is advanced by the line's length.
void drawLine(Surface& surface, const LinePen& pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              int& dashPhase);

} // namespace qlowin
