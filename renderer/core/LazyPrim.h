// The lazy primitive (class 2): an application expansion function with its
// box. Preparation keeps a copy of the transform pair, which the expansion
// hands to the function.
#pragma once

#include <cstdint>

#include "renderer/core/PrimXform.h"
#include "renderer/system/ZvStatus.h"

struct Bound;
struct LibContext;
struct Prim;
struct Renderer;

using LazyExpandProc = ZvStatus (*)(Renderer* renderer, void* appValue, const PrimXform* xform);

struct LazyData {
    LazyExpandProc expand;
    void* appValue;
    float box[6];
    PrimXform xform; // of the last preparation
};

// The class operations. createData makes a zeroed LazyData, or a copy of the
// LazyData given.
ZvStatus lazyBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus lazyExpand(Renderer* renderer, Prim* prim);
ZvStatus newLazyData(LibContext* context, void* argument, void** data);
ZvStatus freeLazyData(LibContext* context, void* data);
ZvStatus lazyFreeFrameData(Renderer* renderer, Prim* prim);
ZvStatus lazyPrint(Prim* prim);
ZvStatus lazyPrepare(Renderer* renderer, Prim* prim, void* xform);
