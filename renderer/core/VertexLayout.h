// Vertex layouts of incoming geometry and the per-sample attribute flags of
// shading records: which floats a vertex or a record holds, and where.
#pragma once

#include <cstdint>

// Vertex layout flags; a vertex holds its position (3 floats), then in this
// order the attributes whose flags are set.
constexpr int32_t PL_NORMAL = 0x1;   // 3 floats
constexpr int32_t PL_UV = 0x2;       // 2 floats
constexpr int32_t PL_COLOR = 0x4;    // 3 floats
constexpr int32_t PL_TANGENTS = 0x8; // 6 floats (a tangent pair)
constexpr int32_t PL_FOURVEC = 0x20; // 4 floats

// Per-sample attribute flags: the needs of shading procedures and the arrays
// of a shading batch. A per-sample record holds the position, then in this
// order: normal, reflection, N.V, uv, colour, tangent pair, four-vector, then
// any extra floats of the vertex.
constexpr int32_t VAR_POSITION = 0x1000;    // 3 floats, always present
constexpr int32_t VAR_NORMAL = 0x2000;      // 3
constexpr int32_t VAR_REFLECT = 0x4000;     // 3: the reflected view vector
constexpr int32_t VAR_NDOTV = 0x8000;       // 1
constexpr int32_t VAR_UV = 0x10000;         // 2
constexpr int32_t VAR_COLOR = 0x20000;      // 3
constexpr int32_t VAR_FOURVEC = 0x40000;    // 4
constexpr int32_t VAR_TANGENTS = 0x80000;   // 6
constexpr int32_t VAR_FOOTPRINT = 0x200000; // the span shading fills the footprint helpers
// Flags that size only arrays of a shading batch.
constexpr int32_t VAR_COLOR_PAIRS = 0x400000;
constexpr int32_t VAR_RAYS = 0x800000;
constexpr int32_t VAR_HITS = 0x1000000;
constexpr int32_t VAR_BACKFACE = 0x8000000;

// Projection types of a camera.
constexpr int32_t PROJ_ORTHOGRAPHIC = 1;
constexpr int32_t PROJ_PERSPECTIVE = 2;

// The floats of one vertex of the given layout, extras not counted.
int32_t cntPLVrtVars(int32_t layout);

// The float offset of one attribute in a per-sample record of the given flags
// (0 for the position); an attribute flag that names no record attribute
// answers the record's size in floats.
int32_t varIndex(int32_t flags, int32_t attribute);

// Drops from the needs what the layout cannot supply (uv, colour and the
// four-vector without their layout flags; the tangent pair without tangents
// and without uv to derive it from) and answers the floats of a per-sample
// record for the remaining needs plus the vertex's extra floats.
int32_t getVarMask(int32_t layout, int32_t floatsPerVertex, int32_t* needs);
