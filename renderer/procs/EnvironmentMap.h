// The coordinates of the environment procedure's reflection maps.
#pragma once

#include <cstdint>

// Latitude-longitude map: u around the vertical from +z towards +x, v from
// the south pole (0) to the north pole (1); d.y is clamped into [-1, 1].
// flip mirrors u. No half-texel shift.
void latLongCoords(const float d[3], bool flip, float uv[2]);

// Cube map of six faces: the face of the largest component and the face
// coordinates, clamped into [0, 1]; false for a zero direction.
bool cubeCoords(const float d[3], int32_t* face, float uv[2]);
