// The private data records that the instance adders build for the
// old-interface primitive (application geometry or a polygon list read
// through the geometry callbacks) and for the geometry marker (a lazy
// application object expanded when the scan reaches it).
#pragma once

#include <cstdint>

#include "renderer/core/Bound.h"
#include "renderer/system/ZvStatus.h"

struct LibContext;
struct Prim;
struct Renderer;

// Old-interface modes.
constexpr int32_t OLD_IFACE_APP_GEOMETRY = 1; // read through the renderer's geometry callbacks
constexpr int32_t OLD_IFACE_POLY_LIST = 2;    // a PolyList, one reference held

struct OldIfaceData {
    int32_t mode;
    void* geometry; // the application geometry or the PolyList
};

struct MarkerData {
    void* appObject;
    Bound bound; // the given bound, or an infinite one
    // The renderer's add-primitive operation while the marker's expansion
    // runs (the marker's own interceptor stands in its place meanwhile).
    ZvStatus (*savedAddPrim)(Renderer* renderer, Prim* prim, const float* box);
    int32_t noBound; // 1 when none was given
};

// Counted records; null when out of memory. A PolyList gains a reference.
OldIfaceData* newOldIfaceData(int32_t mode, void* geometry);
MarkerData* newMarkerData(void* appObject, const Bound* bound);

// The freeData operations of the two classes: a PolyList's reference is
// given back; answer 0.
ZvStatus freeOldIfaceData(LibContext* context, void* data);
ZvStatus freeMarkerData(LibContext* context, void* data);
