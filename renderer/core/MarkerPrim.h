// The geometry-marker primitive (class 7): it stands for an application
// object whose primitives are added, through the renderer's expand callback,
// only when the scan reaches the marker. While the callback runs the marker
// intercepts the renderer's add-primitive operation, so that every
// primitive added meanwhile carries Prim flag 0x2; the renderer's own
// operation is back in place when markerExpand returns.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Bound;
struct LibContext;
struct Prim;
struct Renderer;

// The class operations. createData makes a MarkerData (no object, no-bound
// flag 0) from a null argument, or a copy of the MarkerData given.
ZvStatus markerBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus markerExpand(Renderer* renderer, Prim* prim);
ZvStatus newMarkerPrimData(LibContext* context, void* argument, void** data);
ZvStatus markerPrint(Prim* prim);

// The add-primitive operation that stands in during an expansion.
ZvStatus markerAddPrim(Renderer* renderer, Prim* prim, const float* box);
