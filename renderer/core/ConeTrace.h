// The texture rate of a polygon: texture extent per unit of surface area,
// used to size ray footprints for filtering.
#pragma once

#include <cstdint>

// Drops the dominant axis of the normal, takes the polygon's area in the two
// remaining axes (half the absolute shoelace sum over the vertex positions)
// and writes rates[0] = (umax - umin) / area and rates[1] = (vmax - vmin) /
// area from the two floats at attributeIndex of every vertex. The polygon
// record keeps the pair (its texture-rate floats).
void coneTrace(const float* vertices, int32_t vertexCount, int32_t attributeIndex,
               int32_t floatsPerVertex, float nx, float ny, float nz, float* rates);
