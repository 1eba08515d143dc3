// The tangent pair of a per-sample record, derived from texture coordinates.
#pragma once

#include <cstdint>

// Writes the tangent pair of per-sample record b from the triangle (a, b, c),
// the records' uv and b's normal N; flags are the records' per-sample flags.
// A record without a tangent pair is left alone; missing uv or normal count
// as zeros. The pair written is N x unit(Tu) and N x unit(Tv), each made unit.
//
// Fall-back order when the uv edges are linearly dependent: Tu from the edge
// to a when its u difference is non-zero, else from the edge to c; Tv the same
// with v. When only one exists the other is made from it and N (Tu = Tv x N,
// Tv = N x Tu); when neither does, Tu is the y axis (when |Nx| > |Ny|) or
// the x axis with its part along N taken out, and Tv = N x Tu.
void computeTangents(const float* a, float* b, const float* c, int32_t flags);
