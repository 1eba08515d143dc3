// What the depth renderer asks of the light procedures: the lists of the
// lights whose descriptions ask for depth maps, and, light by light, the map
// views each one wants. The procedure module fills these at load; until then
// no light asks for a map.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct InstMarker;
struct OutputSpec;
struct Renderer;
struct RTLL;

// One view a light asks for: its camera and raster, the name its map is
// stored under (empty when the light gives none) and the light's query flags.
struct MapViewRequest {
    Camera* camera;
    OutputSpec* output;
    const char* name;
    int16_t queryFlags;
};

// Renders one view; a non-zero answer ends the walk with that status.
using MapViewSink = ZvStatus (*)(Renderer* renderer, void* user, const MapViewRequest& view);

struct MapLightHooks {
    // The lights of the instance that want maps, each prepared and taken to
    // camera space by the instance's matrix, in a new list with one
    // reference for the caller; null with 0 when there are none. global: the
    // root's lights that want maps and the global ones below it, otherwise
    // the instance's own non-global ones.
    ZvStatus (*mapLights)(Renderer* renderer, InstMarker* instance, int32_t global, RTLL** list);
    // Every light of the list in order: begin, query, each view to the sink,
    // end. FAILURE when a light's begin or end answers -1.
    ZvStatus (*mapViews)(Renderer* renderer, RTLL* list, MapViewSink sink, void* user);
};

// Replaces the hooks that are given (non-null); the others stay.
void setMapLightHooks(const MapLightHooks& hooks);

// The hooks in force.
const MapLightHooks& mapLightHooks();
