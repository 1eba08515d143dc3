// The data records of old-interface and marker primitives.
#include "renderer/core/InstPrimData.h"

#include <new>

#include "renderer/core/PolyList.h"
#include "renderer/system/ZbMemory.h"

// Creation.
OldIfaceData* newOldIfaceData(int32_t mode, void* geometry) {
    void* memory = allocBytes(sizeof(OldIfaceData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) OldIfaceData{mode, geometry};
    // The record holds its own reference to a polygon list, which freeOldIfaceData gives back
    // under the same two tests. Application geometry is stored as a bare pointer and never
    // counted.
    if (mode == OLD_IFACE_POLY_LIST && geometry != nullptr)
        takeObject(&static_cast<PolyList*>(geometry)->header);
    return data;
}

MarkerData* newMarkerData(void* appObject, const Bound* bound) {
    void* memory = allocBytes(sizeof(MarkerData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) MarkerData{};
    data->appObject = appObject;
    if (bound != nullptr) {
        data->bound = *bound;
    } else {
        // A marker given no bound gets an infinite one, and noBound records the difference: a
        // caller's own infinite bound leaves it 0.
        data->bound.kind = BOUND_INFINITE;
        data->noBound = 1;
    }
    return data;
}

// Release.
ZvStatus freeOldIfaceData(LibContext* /*context*/, void* data) {
    auto* record = static_cast<OldIfaceData*>(data);
    if (record == nullptr) return 0;
    // The mode must still be the one given at creation, since it alone tells whether geometry
    // points to a counted PolyList.
    if (record->mode == OLD_IFACE_POLY_LIST && record->geometry != nullptr)
        releaseObject(&static_cast<PolyList*>(record->geometry)->header);
    freeBytes(record);
    return 0;
}

ZvStatus freeMarkerData(LibContext* /*context*/, void* data) {
    freeBytes(data);
    return 0;
}
