// A span: the stretch of one scan line between a left and a right edge of one
// primitive, with its values at the left end and their differences to the
// right end (per pixel once setDeltas ran). Spans come from the skeleton's
// span pool and go back to it by the end of the line that made them.
#pragma once

#include <cstdint>

struct Prim;

// Span state flags.
constexpr int16_t SPAN_DELTAS_PENDING = 0x1; // differences not yet per pixel
constexpr int16_t SPAN_SLOPE_PENDING = 0x2;  // depth slope not yet set
constexpr int16_t SPAN_RECHECK = 0x4;        // order against the previous span to recheck
constexpr int16_t SPAN_BACK_FACING = 0x40;
constexpr int16_t SPAN_SHADOW_FACE = 0x1000;

// Most values a span carries.
constexpr int32_t SPAN_MAX_VALUES = 32;

struct Span {
    Span* next;
    Span* previous;
    int16_t state;
    int16_t n;
    int32_t layout;
    int32_t leftX; // 16.16
    int32_t rightX;
    int32_t rightDepth;
    int32_t leftEdgeStep; // x steps per line of the two edges (footprint only)
    int32_t rightEdgeStep;
    int32_t nextEventX;
    int32_t depthAtX;
    int32_t depthSlope;
    float values[SPAN_MAX_VALUES];
    float deltas[SPAN_MAX_VALUES];
    float current[SPAN_MAX_VALUES];
    int16_t uvIndex;
    float depthSlopeF;
    float prevUV[2]; // footprint: u, v at the left x on the previous line
    float prevUVRate[2];
    int32_t unreplacedLeftX;
    int32_t leftDepth;
    Prim* prim;
    float depthRight; // depth one pixel right of the left end
    float depthRate;
    float prevAtX[3]; // u, v, depth on the previous line at the current x
    float prevDepth;  // depth at the left x on the previous line
    float prevDepthRate;
    int32_t surfaceId;
};

// A span's width in 16.16, taken in 64 bits: its ends may lie anywhere in
// the int32 range, as the edges of geometry far off the raster saturate.
inline int64_t spanWidth(const Span* span) {
    return static_cast<int64_t>(span->rightX) - span->leftX;
}
