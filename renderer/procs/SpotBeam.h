// The cone of a spot light: its angles as the light uses them and the byte
// entries of its beam table, full inside the inner cone, falling off
// linearly to the outer one and 0 beyond.
#pragma once

#include <cstdint>

// inner clamped to [0, 160]; outer raised to inner, else capped at 160.
void clampConeAngles(float inner, float outer, float* innerOut, float* outerOut);
// The n entries for full cone angles inner and outer, in degrees.
void beamEntries(int32_t n, float inner, float outer, uint8_t* entries);
