// The old-interface primitive (class 6): polygons read either from the
// application through the renderer's geometry callbacks (mode 1) or from a
// PolyList (mode 2), each turned into a polygon primitive when it expands.
//
// The geometry callbacks take the renderer's application pointer, the
// geometry and one of the query records below, and answer 0 (delivered),
// 1 (none, or no more) or -1 (abort).
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;
struct Prim;
struct Renderer;

// Next polygon: previous is the polygon delivered last (null at first); the
// callback fills the polygon handle, its flags and its attribute index.
struct AppGeomPoly {
    void* previous;
    void* polygon;
    int32_t flags;
    int32_t attribute;
};

// Polygon info: the callback fills the vertex layout and floats per vertex.
struct AppGeomPolyInfo {
    void* polygon;
    int32_t layout;
    int32_t floatsPerVertex;
};

// Next vertex: the callback writes floatsPerVertex floats to target.
struct AppGeomVertex {
    void* polygon;
    float* target;
};

// The class operations. createData makes an OldIfaceData from a copy of the
// OldIfaceData given (a PolyList of mode 2 gains a reference).
ZvStatus oldIntfExpand(Renderer* renderer, Prim* prim);
ZvStatus newOldIntfPrimData(LibContext* context, void* argument, void** data);
