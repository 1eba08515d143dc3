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

namespace vertex_layout_tables {

// The layout flags index tables by layout & kLayoutBits, the record
// attributes by (flags >> kRecordShift) & kRecordBits.
constexpr int32_t kLayoutBits = PL_NORMAL | PL_UV | PL_COLOR | PL_TANGENTS | PL_FOURVEC;
constexpr int32_t kRecordShift = 13;
constexpr int32_t kRecordBits = 0x7F;
static_assert((VAR_NORMAL | VAR_REFLECT | VAR_NDOTV | VAR_UV | VAR_COLOR | VAR_FOURVEC |
               VAR_TANGENTS) == kRecordBits << kRecordShift,
              "the record attributes are seven neighbouring bits");

struct Tables {
    int32_t layoutFloats[kLayoutBits + 1]; // cntPLVrtVars of each layout
    int32_t dropped[kLayoutBits + 1];      // the needs a layout cannot supply
    int32_t recordFloats[kRecordBits + 1]; // a record's floats, position included
};

constexpr Tables makeTables() {
    Tables t{};
    for (int32_t l = 0; l <= kLayoutBits; ++l) {
        t.layoutFloats[l] = 3 + ((l & PL_NORMAL) ? 3 : 0) + ((l & PL_UV) ? 2 : 0) +
                            ((l & PL_COLOR) ? 3 : 0) + ((l & PL_TANGENTS) ? 6 : 0) +
                            ((l & PL_FOURVEC) ? 4 : 0);
        t.dropped[l] = ((l & PL_UV) ? 0 : VAR_UV) | ((l & PL_COLOR) ? 0 : VAR_COLOR) |
                       ((l & (PL_TANGENTS | PL_UV)) ? 0 : VAR_TANGENTS) |
                       ((l & PL_FOURVEC) ? 0 : VAR_FOURVEC);
    }
    for (int32_t r = 0; r <= kRecordBits; ++r) {
        const int32_t f = r << kRecordShift;
        t.recordFloats[r] = 3 + ((f & VAR_NORMAL) ? 3 : 0) + ((f & VAR_REFLECT) ? 3 : 0) +
                            ((f & VAR_NDOTV) ? 1 : 0) + ((f & VAR_UV) ? 2 : 0) +
                            ((f & VAR_COLOR) ? 3 : 0) + ((f & VAR_TANGENTS) ? 6 : 0) +
                            ((f & VAR_FOURVEC) ? 4 : 0);
    }
    return t;
}

inline constexpr Tables kTables = makeTables();

} // namespace vertex_layout_tables

// Drops from the needs what the layout cannot supply (uv, colour and the
// four-vector without their layout flags; the tangent pair without tangents
// and without uv to derive it from) and answers the floats of a per-sample
// record for the remaining needs plus the vertex's extra floats. Inline, by
// tables: every primitive's preparation asks.
inline int32_t getVarMask(int32_t layout, int32_t floatsPerVertex, int32_t* needs) {
    using namespace vertex_layout_tables;
    const int32_t l = layout & kLayoutBits;
    const int32_t n = *needs & ~kTables.dropped[l];
    *needs = n;
    const int32_t floats = kTables.recordFloats[(n >> kRecordShift) & kRecordBits];
    const int32_t extras = floatsPerVertex - kTables.layoutFloats[l];
    return extras > 0 ? floats + extras : floats;
}
