// Lazy primitives: an application function expands them.
#include "renderer/core/LazyPrim.h"

#include <cstdio>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Holds an application function with its box and calls that function only when the primitive is
// expanded. Loading fills the class table with these operations, and they share state through the
// LazyData in prim->data. Preparation stores the transform there and expansion passes it on, so
// preparation has to come first for the function to see the current transform.
LazyData* dataOf(const Prim* prim) {
    return static_cast<LazyData*>(prim->data);
}

[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_LAZY);
    c->bound = lazyBound;
    c->expand = lazyExpand;
    c->createData = newLazyData;
    c->freeData = freeLazyData;
    c->freeFrameData = lazyFreeFrameData;
    c->print = lazyPrint;
    c->prepare = lazyPrepare;
    return true;
}();

} // namespace

ZvStatus newLazyData(LibContext* /*context*/, void* argument, void** data) {
    *data = nullptr;
    void* memory = allocBytes(sizeof(LazyData));
    if (memory == nullptr) return NO_MEMORY;
    auto* made = new (memory) LazyData{};
    // The whole record is copied, transform included, so the caller may discard its own; appValue
    // is copied as a pointer only.
    if (argument != nullptr) *made = *static_cast<const LazyData*>(argument);
    *data = made;
    return 0;
}

ZvStatus freeLazyData(LibContext* /*context*/, void* data) {
    freeBytes(data);
    return 0;
}

ZvStatus lazyFreeFrameData(Renderer* /*renderer*/, Prim* /*prim*/) {
    return 0;
}

ZvStatus lazyPrint(Prim* /*prim*/) {
    std::printf("Lazy Object\n");
    return 0;
}

ZvStatus lazyPrepare(Renderer* /*renderer*/, Prim* prim, void* xform) {
    // Without a transform the copy from the last preparation stays in force.
    if (xform != nullptr) dataOf(prim)->xform = *static_cast<const PrimXform*>(xform);
    return 0;
}

ZvStatus lazyExpand(Renderer* renderer, Prim* prim) {
    LazyData* data = dataOf(prim);
    // A record made without an argument has no function, and expands to nothing successfully.
    if (data->expand == nullptr) return 0;
    return data->expand(renderer, data->appValue, &data->xform);
}

ZvStatus lazyBound(Prim* prim, int32_t kind, Bound* bound) {
    // Both refusals leave the output untouched.
    if (kind == BOUND_SPHERE) return NOT_SUPPORTED;
    if (kind != BOUND_BOX && kind != BOUND_NATURAL) return UNKNOWN_BOUND_TYPE;
    boxToBound(dataOf(prim)->box, bound);
    return 0;
}
