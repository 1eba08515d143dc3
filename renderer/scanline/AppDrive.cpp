// The add-geometry operations.
#include "renderer/scanline/AppDrive.h"

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/scanline/Skeleton.h"

namespace {

// The box as a Bound, or null.
const Bound* boundOf(const float* box, Bound* storage) {
    if (box == nullptr) return nullptr;
    boxToBound(box, storage);
    return storage;
}

} // namespace

ZvStatus scanAddAppGeom(Renderer* renderer, void* appGeometry, const float* box) {
    // The bound handed on lives in this stack frame, so the pointer is good only until the call
    // returns; a null box leaves b unset and passes null.
    Bound b;
    return instAddAppGeom(renderer, renderer->currentInstance, appGeometry, boundOf(box, &b));
}

ZvStatus scanAddPolyList(Renderer* renderer, PolyList* list, const float* box) {
    Bound b;
    return instAddPolyList(renderer, renderer->currentInstance, list, boundOf(box, &b));
}

ZvStatus scanAddMarker(Renderer* renderer, void* appObject, const float* box) {
    Bound b;
    return instAddMarker(renderer, renderer->currentInstance, appObject, boundOf(box, &b));
}

ZvStatus scanAddPrim(Renderer* renderer, Prim* prim, const float* box) {
    Skeleton* s = rendererSkeleton(renderer);
    // Without a skeleton the primitive keeps its own id and is still added.
    if (s != nullptr) {
        // Ids 5, flagged, flagged, 7 come out as 5, 5, 5, 7: a flagged primitive leaves lastPrimId
        // alone. Children added during an expansion update the same field through takeId.
        if ((prim->flags & PRIM_REVERSED) != 0)
            prim->primId = s->lastPrimId;
        else
            s->lastPrimId = prim->primId;
    }
    Bound b;
    return instAddPrim(renderer, renderer->currentInstance, prim, boundOf(box, &b));
}

void installAppDrive(Renderer* renderer) {
    renderer->addAppGeom = scanAddAppGeom;
    renderer->addPolyList = scanAddPolyList;
    // expandWith replaces this entry while a primitive expands and then restores it.
    renderer->addPrim = scanAddPrim;
    renderer->addMarker = scanAddMarker;
}
