// What the solid textures share: the random table made from a seed, the
// lattice value noise over it, the solid-texture point of a sample, and
// their colour protocol.
#pragma once

#include <cstdint>

#include "renderer/procs/Proc.h"

constexpr int32_t SOLID_TABLE_SIZE = 727;

// The table of a seed: entry k = (ourRand AND 0x7FFF) / 32767 drawn in order
// from the library context's random word seeded with `seed`; the word is put
// back afterwards, so the table depends on the seed alone.
void makeSolidTable(LibContext* context, int16_t seed, float table[SOLID_TABLE_SIZE]);

// Lattice value noise in [0, 1]: the corner values at whole coordinates, an
// eased trilinear mix between them.
float solidNoise(const float table[SOLID_TABLE_SIZE], float x, float y, float z);

// The corner hashes of the last cell seen on each axis, so that lookups that
// stay in a cell (neighbouring samples mostly do) hash it once. One memo per
// sequence of lookups; it starts empty.
struct NoiseMemo {
    int32_t cell[3] = {0, 0, 0};
    int32_t hash[3][2] = {};
    bool valid[3] = {false, false, false};
};
float solidNoise(const float table[SOLID_TABLE_SIZE], NoiseMemo* memo, float x, float y, float z);

// The point of sample i: with useXYZ 1 its position in world space over the
// image width, height and far distance, else its three-float attribute;
// then (point + offset) x scale.
void solidPoint(const Proc* proc, const ShdrContext* ctx, int32_t i, int16_t useXYZ,
                const float scale[3], const float offset[3], float point[3]);

// Needs of a solid texture: its point's attribute, per sample, and 0x400
// when any of its colours' first alpha in slot 0 is below 1.
int32_t solidNeeds(int16_t useXYZ, const float* const* colors, int32_t count);

// The dark share of wood at ring fraction f: the ring rises from the dark
// threshold to 0.75, falls again from 0.85 to 0.95, raised to the exponent.
float woodDarkShare(float f, float darkThreshold, float exponent);
