// Sampling texture tables: the sampler choice, the point, linear, bilinear,
// mip-mapped and cube-environment samplers, their batch forms, and the level
// choice of mip pyramids. Colours come out as floats from 0 to 255.
// Defined in FastFloat.cpp, MipMapUtil.cpp, MipSamplers.cpp, Samplers1D.cpp, Samplers2D.cpp and
// SetSample.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

// Samples in one shading batch.
constexpr int32_t SAMPLE_BATCH_MAX = 32;

// Picks the sampler for a kind (-1 the table's natural one, 0 the caller's
// procedure, 1 point, 2 (bi)linear, 3 mip-mapped).
ZvStatus setSample(Table* table, int32_t type, SampleProc procedure);

// Samplers of tables that cannot be sampled.
ZvStatus sampleUnset(Table* table, const float* uv, const void* extra, void* out);
ZvStatus sampleNotResident(Table* table, const float* uv, const void* extra, void* out);
ZvStatus smplDepth(Table* table, const float* uv, const void* extra, void* out);

// Point samplers of two-dimensional tables.
ZvStatus smplRGBA8Pt(Table* table, const float* uv, const void* extra, void* out);
ZvStatus smplRGB8Pt(Table* table, const float* uv, const void* extra, void* out);
ZvStatus smplBumpPt(Table* table, const float* uv, const void* extra, void* out);

// Bilinear samplers of two-dimensional tables.
ZvStatus s2DRGBA8Tbl(Table* table, const float* uv, const void* extra, void* out);
ZvStatus s2DRGB8Tbl(Table* table, const float* uv, const void* extra, void* out);
ZvStatus s2DBumpTbl(Table* table, const float* uv, const void* extra, void* out);

// Linear samplers of one-dimensional tables; the byte sampler answers one byte.
ZvStatus s1DRGBA8Tbl(Table* table, const float* uv, const void* extra, void* out);
ZvStatus s1DRGB8Tbl(Table* table, const float* uv, const void* extra, void* out);
ZvStatus s1DByteTbl(Table* table, const float* uv, const void* extra, void* out);
int32_t vs1DByteTbl(Table* table, const float* u, const float* lod, void* out, int32_t count);

// Mip-mapped samplers; extra points at the level of detail (null: level 0).
ZvStatus smplRGBA8MM(Table* table, const float* uv, const void* extra, void* out);
ZvStatus smplRGB8MM(Table* table, const float* uv, const void* extra, void* out);
ZvStatus smplBumpMM(Table* table, const float* uv, const void* extra, void* out);
int32_t vsmplRGBA8MM(Table* table, const float* uv, const float* lod, void* out, int32_t count);
int32_t vsmplBumpMM(Table* table, const float* uv, const float* lod, void* out, int32_t count);

// Cube-environment samplers: six faces side by side; extra points at the face index.
ZvStatus s2DCubeEnv(Table* table, const float* uv, const void* extra, void* out);
ZvStatus s2DRGB8CbEnv(Table* table, const float* uv, const void* extra, void* out);

// Level choice of pyramids.
float mipLevel(const MipInfo* mip, float lod);
void mipLevels(const MipInfo* mip, const float* lods, int32_t* levelPairs, float* fractions,
               int32_t count);

// The table-driven logarithm, exact at whole numbers up to 1024.
float fltlog2(float x);

// a mod b for a >= 0, b > 0, without a division.
int32_t fastMod(int32_t a, int32_t b);

// Entry i holds i: bytes become floats through it.
extern const float byteToFloat[256];
