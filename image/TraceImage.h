// The working image of outline tracing and the region and outline passes
// over it: an 8-bit grid, row 0 at the top.
//
// Invariant: pixels holds width x height bytes, row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Vector3.h"

struct TraceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    TraceImage(int w, int h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
    uint8_t& at(int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    uint8_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Values of the edge image.
constexpr uint8_t kEdgeUnvisited = 255; // an edge pixel not yet filled
constexpr uint8_t kEdgeFilled = 128;    // a pixel of a filled region
constexpr uint8_t kEdgeNone = 0;        // background, or an outline pixel walked

// The most points one outline may have; a longer one gives none.
constexpr int kMaxOutlinePoints = 40000;

// The edge image of a grey image: 255 where 8c - s (c the pixel, s the sum
// of its eight neighbours) exceeds the threshold, else 0; the border rows
// and columns are 0.
TraceImage makeEdgeImage(const TraceImage& grey, int edgeThreshold);

// One pending span of the region fill: the row it was pushed from, its
// columns and the direction of the row to fill.
struct FillSpan {
    int row;
    int left;
    int right;
    int direction; // +1 or -1
};

// The pending spans of fillRegion; it grows as a region needs, so a region is
// always filled whole. Kept across calls so its storage is reused.
using SpanStack = std::vector<FillSpan>;

// Sets the 4-connected pixels equal to oldValue around (x, y) to newValue;
// answers 1 + the number of pixels changed.
int fillRegion(TraceImage& image, int x, int y, uint8_t oldValue, uint8_t newValue,
               SpanStack& stack);
int fillRegion(TraceImage& image, int x, int y, uint8_t oldValue, uint8_t newValue);

// Walks the 8-connected outline of pixels of the value from (x, y), zeroing
// each pixel it steps onto, and writes a point (x, height - row, 0) every
// step + 1 pixels, the start first. Answers the number of points once the
// walk is back at the start, or 0 when a step finds no next pixel or the
// outline would exceed kMaxOutlinePoints. points holds kMaxOutlinePoints.
int followOutline(TraceImage& image, int x, int y, int step, uint8_t value, Vector3* points);
