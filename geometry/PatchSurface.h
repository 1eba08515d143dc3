// The bicubic Bezier surface over a 4 x 4 grid of control points held by
// the caller: point (row r, column c) is grid[4 r + c], a row runs along u,
// a column along v. The patch evaluates through these, and its tessellation
// reads the grid once and evaluates every vertex on it.
#pragma once

#include "core/Vector3.h"

constexpr int kPatchPoints = 16;
using PatchGrid = Vector3[kPatchPoints];

// Sum over rows r and columns c of Bc(u) Br(v) P[r][c], row by row.
Vector3 PatchSurfacePoint(const PatchGrid& grid, float u, float v);
// 3 x sum over r of Br(v) x sum over c < 3 of Cc(u) (P[r][c + 1] - P[r][c]).
Vector3 PatchSurfaceDerivativeU(const PatchGrid& grid, float u, float v);
// 3 x sum over c of Bc(u) x sum over r < 3 of Cr(v) (P[r + 1][c] - P[r][c]).
Vector3 PatchSurfaceDerivativeV(const PatchGrid& grid, float u, float v);
// normalize(dP/dv x dP/du); (0, 0, 1) where that vanishes.
Vector3 PatchSurfaceNormal(const PatchGrid& grid, float u, float v);
