// A layout vertex into a per-sample record, with the view-dependent
// attributes (reflection vector and N.V) derived on the way.
#pragma once

#include <cstdint>

// Writes the position, then the needed attributes in record order: the
// normal, the reflection 2 (N.V) N - V (or -V when N.V <= 0), N.V, and the
// uv, colour, tangent pair and four-vector copied from the vertex; then the
// vertex's floats beyond its layout. V is the unit vector from the point to a
// perspective eye, (0, 0, -1) for any other projection.
//
// A needed attribute that the layout lacks is written as zeros, so the
// record keeps its offsets: the tangent pair is derived later with
// computeTangents, and a missing normal is left for the caller to fill (the
// polygon classes put their facet normal there); N.V and the reflection are
// then computed from the zero normal.
void preshade(const float* vertex, float* record, int32_t needs, int32_t floatsPerVertex,
              int32_t layout, int32_t projection);
