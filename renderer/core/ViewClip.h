// Clipping of attributed polygons and line segments against the view volume,
// with the survivors projected to screen space.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct ViewBox;

// Clips a camera-space polygon on depth against [near, far], projects it with
// divideByW, then clips it on y against [0, height] and on x against
// [0, width] (the view box's limits, all inclusive). The counted vertex buffer
// is replaced by the result, closed by a repeat of its first vertex, or freed
// and set null with count 0 when fewer than three vertices remain.
//
// The input may be open (n distinct vertices) or already closed (its last
// vertex a bit-for-bit repeat of its first): a closing repeat is dropped
// before clipping, so it never becomes a vertex of its own, and the result is
// always closed exactly once, also when nothing was cut.
//
// Intersection points lie exactly on the limit; every other float is
// interpolated linearly along the edge, and a float equal at both ends is
// copied unchanged. In perspective, the x and y clips interpolate the floats
// from index 5 on, the pre-scaled uv and colour block excepted, in a
// perspective-correct way. Answers 0, NO_MEMORY (the buffer is then unchanged
// or already freed) or INVALID_ARGUMENT for fewer than 3 floats per vertex.
ZvStatus clipPolyToView(const ViewBox* viewBox, float** vertices, int32_t* count,
                        int32_t floatsPerVertex, int32_t layout);

// The depth clip of clipPolyToView alone, without projection; the result is
// closed in the same way.
ZvStatus clipPolyToDepth(const ViewBox* viewBox, float** vertices, int32_t* count,
                         int32_t floatsPerVertex, int32_t layout);

// Clips and projects both end points in place in the same order as
// clipPolyToView; *result is 2 when something remains, else 0.
ZvStatus clipLineToView(const ViewBox* viewBox, float* first, float* second, int32_t* result,
                        int32_t floatsPerVertex, int32_t layout);
