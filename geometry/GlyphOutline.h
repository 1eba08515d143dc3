// A glyph's native outline (polygon headers and curve records of 16.16
// fixed-point points) turned into the point runs of cubic paths.
#pragma once

#include <cstdint>

class cQLOobarray;

// The most points ParseGlyphOutline writes for an outline of that many bytes:
// every 8 bytes hold at most one point, which writes at most three.
int GlyphOutlineCapacity(uint32_t bytes);

// A 16.16 fixed-point number as a float: the unsigned fraction plus the
// signed integer part.
float FixedToFloat(int32_t value);

// Writes the points of the outline into x, y and kinds (each with room for
// GlyphOutlineCapacity(bytes) entries): per polygon its start point (kind 0
// when a line follows, else 2), lines as kind 1, and each quadratic of a
// spline record as a cubic of three kind-3 points. Answers 1 at the end of
// the buffer, 0 for a polygon type other than 24, a curve type other than
// line and quadratic spline, or a polygon size or point count that the bytes
// do not hold; points and contours count what was written.
int ParseGlyphOutline(const uint8_t* buffer, uint32_t bytes, float* x, float* y, int32_t* kinds,
                      int& points, int& contours);

// Sizes the array to the contour count and fills it with closed 2D paths:
// each takes a start point (kind 0 or 2) and the points up to the next one.
// Points before the first start and starts beyond the contour count are
// not used. Answers 1.
int BuildGlyphContours(cQLOobarray& contours, const float* x, const float* y, const int32_t* kinds,
                       int points, int contourCount);
