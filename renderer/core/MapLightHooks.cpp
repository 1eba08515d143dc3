// Default map-light hooks and their registration.
#include "renderer/core/MapLightHooks.h"

namespace {

ZvStatus noMapLights(Renderer* /*renderer*/, InstMarker* /*instance*/, int32_t /*global*/,
                     RTLL** list) {
    *list = nullptr;
    return 0;
}

ZvStatus noMapViews(Renderer* /*renderer*/, RTLL* /*list*/, MapViewSink /*sink*/, void* /*user*/) {
    return 0;
}

MapLightHooks gHooks = {noMapLights, noMapViews};

} // namespace

void setMapLightHooks(const MapLightHooks& hooks) {
    if (hooks.mapLights != nullptr) gHooks.mapLights = hooks.mapLights;
    if (hooks.mapViews != nullptr) gHooks.mapViews = hooks.mapViews;
}

const MapLightHooks& mapLightHooks() {
    return gHooks;
}
