// The table lookup of one batch that texture, opacity and bumpmap share:
// the table's address flags and sample type set for the batch and put back
// afterwards (so Procs with different modes share one cached table),
// coordinates through scale and offset or a 3 x 3 matrix, footprints, and
// the batch or per-sample samplers.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct ShdrContext;
struct Table;

// Mapping modes 0 to 5; a mode not given follows `repeat` (255: not given).
constexpr int32_t MAPPING_MODE_COUNT = 6;
constexpr uint8_t NOT_GIVEN = 255;

// The mode of mappingMode and repeat: INVALID_PROC_FLAG for 6 to 254.
ZvStatus settleMappingMode(uint8_t mappingMode, uint8_t repeat, int32_t* mode);

struct TableLookup {
    Table* table = nullptr;
    int32_t mode = 0;         // mapping mode
    int32_t sampleType = -1;  // wanted sample type
    bool scaleOffset = false; // (uv - offset) / scale
    float invScale[2] = {1, 1};
    float offsetOverScale[2] = {0, 0};
    const float* matrix = nullptr; // 3 x 3 applied to (u, v, 1), or null
    bool footprints = false;
    float scale[2] = {1, 1};
    int32_t channels = 4; // floats a sample gives: 4 colours, 2 bump gradients
};

// Samples n samples of the batch into out (n x channels floats, colours in
// 0 to 255); the table's flags and sample type are as before afterwards.
ZvStatus lookupBatch(const TableLookup& lookup, const ShdrContext* ctx, int32_t n, float* out);

// The batch's normals tilted by gradients (n x 2) through the tangents,
// normalised, with the view cosines and second directions following.
// perspective: the view runs from the eye to each position.
void bump(ShdrContext* ctx, const float* gradients, float amp, int32_t first, int32_t n,
          bool perspective);

// The groove gradient at cell position (fu, fv) for groove width d: the
// nearest edge's tilt when the position lies within d of it, else none.
void grooveGradient(float fu, float fv, float d, float slope, float g[2]);
