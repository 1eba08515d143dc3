// A polygon edge's step from one scan line to the next, inline for the
// band's bumping pass, which runs it for every polygon edge on every line.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/scanline/Edges.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/FixedPoint.h"

// A sum of two 16.16 values saturated to the int32 range: edges of extreme
// geometry step without overflowing.
inline int32_t clampFix(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t addFix(int32_t a, int32_t b) {
    return clampFix(static_cast<int64_t>(a) + b);
}

// Moves an edge down to the skeleton's line: on its last line to its lower
// end, else one step (x kept inside the raster). Sets TRACKER_ENDS in
// *trackerFlags when the edge ends; values[0] is then its x.
inline void stepPEN(const Skeleton* s, PEN* pen, int32_t* trackerFlags) {
    const ViewPort* vp = s->viewPort;
    pen->replaceFlag = 0;
    pen->flags &= ~PEN_NEW;
    const int32_t lineY = s->lineY;
    const int32_t n = pen->n;
    int32_t* values = pen->values;
    const int32_t* second = pen->second;
    if (lineY < pen->bottomY) {
        pen->flags |= PEN_ENDS;
        *trackerFlags |= TRACKER_ENDS;
        if ((pen->flags & PEN_END_POINTS) != 0) {
            std::memcpy(values, second, sizeof(int32_t) * static_cast<size_t>(n));
        } else {
            // The fraction of a step to the lower end; a unit inverse step
            // leaves it as it is (the product with 1.0 is exact).
            const int32_t part =
                clampFix(static_cast<int64_t>(vp->lineStep) + lineY - pen->bottomY);
            const int32_t f = vp->inverseStep == 0x10000 ? part : mulFix1616(part, vp->inverseStep);
            values[0] = addFix(values[0], mulFix1616(second[0], f));
            for (int32_t i = 2; i < n; ++i)
                values[i] = addFix(values[i], mulFix1616(second[i], f));
            values[1] = pen->bottomY;
        }
    } else if ((pen->flags & PEN_END_POINTS) == 0) {
        int32_t nx = addFix(values[0], second[0]);
        if (nx < 0) nx = 0;
        if (nx > vp->x1) nx = vp->x1;
        values[0] = nx;
        values[1] = lineY;
        for (int32_t i = 2; i < n; ++i)
            values[i] = addFix(values[i], second[i]);
    }
}
