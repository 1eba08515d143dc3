// Geometry markers: bounds and expansion through the application.
#include "renderer/core/MarkerPrim.h"

#include <cstdio>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/ZbMemory.h"

namespace {

// These assignments run during static initialisation, so builtInPrimClass must be usable by then;
// slots not named here keep what the class record already holds.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_MARKER);
    c->bound = markerBound;
    c->expand = markerExpand;
    c->createData = newMarkerPrimData;
    c->print = markerPrint;
    return true;
}();

} // namespace

ZvStatus newMarkerPrimData(LibContext* /*context*/, void* argument, void** data) {
    *data = nullptr;
    void* memory = allocBytes(sizeof(MarkerData));
    if (memory == nullptr) return NO_MEMORY;
    auto* made = new (memory) MarkerData{};
    if (argument != nullptr) *made = *static_cast<const MarkerData*>(argument);
    // A copied MarkerData may carry the source's saved operation, which has meaning only while
    // markerExpand runs, so a new marker starts without one.
    made->savedAddPrim = nullptr;
    *data = made;
    return 0;
}

ZvStatus markerPrint(Prim* /*prim*/) {
    std::printf("geom marker\n");
    return 0;
}

ZvStatus markerBound(Prim* prim, int32_t kind, Bound* bound) {
    const auto* data = static_cast<const MarkerData*>(prim->data);
    if (data->noBound != 0) return 1;
    // A natural bound is asked for as a box; other kinds go to convertBound unchanged.
    return convertBound(&data->bound, bound, kind == BOUND_NATURAL ? BOUND_BOX : kind);
}

// The expansion remembers the marker in the renderer, so the interceptor
// finds the operation it stands in for; an expansion inside an expansion
// puts the outer marker back when it ends.
ZvStatus markerExpand(Renderer* renderer, Prim* prim) {
    auto* data = static_cast<MarkerData*>(prim->data);
    Prim* const outer = renderer->expandingMarker;
    data->savedAddPrim = renderer->addPrim;
    renderer->addPrim = markerAddPrim;
    renderer->expandingMarker = prim;
    const ZvStatus answer = renderer->expand(renderer, data->appObject);
    renderer->addPrim = data->savedAddPrim;
    renderer->expandingMarker = outer;
    data->savedAddPrim = nullptr;
    // The restoring above comes before this test, so it also happens when the callback fails; a
    // non-zero answer of any value becomes TERMINATE.
    return answer != 0 ? TERMINATE : 0;
}

ZvStatus markerAddPrim(Renderer* renderer, Prim* prim, const float* box) {
    Prim* marker = renderer->expandingMarker;
    if (marker == nullptr) return FAILURE;
    auto* data = static_cast<MarkerData*>(marker->data);
    const auto saved = data->savedAddPrim;
    // Set before the hand-over, so the saved operation already sees the flag.
    prim->flags |= PRIM_EXPANDED;
    // The saved operation runs with itself installed, so primitives it adds through the renderer
    // do not come back through here; the interceptor returns afterwards whatever the status.
    renderer->addPrim = saved;
    const ZvStatus status = saved(renderer, prim, box);
    renderer->addPrim = markerAddPrim;
    return status;
}
