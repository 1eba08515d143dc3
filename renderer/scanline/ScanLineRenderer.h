// The scanline renderer (renderer type 1): its options and flag word, its
// construction over an output descriptor, a frame skeleton and a shading
// context of 32 samples, its frame (the instance tree's bounds, light lists,
// shadow volumes, ray-trace nodes and scheduling, then the scan) and its
// finish. The module registers the constructor with createRenderer at load.
//
// Invariant: a constructed renderer's type data is a ScanRendererData whose
// first member is the skeleton, so rendererSkeleton finds it.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct CasterSet;
struct LibContext;
struct ObjectHeader;
struct OutputSpec;
struct Prim;
struct Renderer;
struct Skeleton;
struct TableCache;

// Renderer flag bits the constructor settles.
constexpr int16_t SCAN_FLAG_MAP_FILTER = 0x20; // map-filter scale from the field of view

struct ScanRendererData {
    Skeleton* skeleton;
    Prim* rayRoot;      // the root instance's bounding-box node (ray tracing only)
    CasterSet* casters; // the shadow casters being collected, or null
};

// The option values, defaults first, in table order.
struct ScanLineOptions {
    int32_t flags = 0;
    int32_t rayTreeDepth = 4;
    float pruningThreshold = 0.0f;
    float mapFilterScale = 1.0f;
    float interReflect = 0.001f;
    float interRefract = 0.001f;
    float intraReflect = 1.0f;
    float intraRefract = 1.0f;
    float interShadow = 0.001f;
    float intraShadow = 1.0f;
    float contrastTolerance = 0.01f;
};

// Parses an option text over the defaults: 0, or the parser's status.
ZvStatus parseScanLineOptions(const char* text, ScanLineOptions* options);

// The flag word of the option flags: ray tracing adds the routing bit;
// without it the map-filter bit goes.
int16_t scanLineFlags(int32_t optionFlags);

// The texture map-filter scale for the camera and image size.
float mapFilterScaleOf(int16_t flags, float optionScale, const Camera* camera, int32_t width,
                       int32_t height);

ZvStatus createScanLineRenderer(LibContext* context, int32_t type, Renderer** renderer,
                                void* appObject, OutputSpec* outputSpec, Camera* camera,
                                TableCache* callerCache, const char* options);

// The application's scene walk, when the host offers a scene root: -1 as
// the host answered it, TERMINATE for an aborted bound, 0 without a scene.
ZvStatus walkAppScene(Renderer* renderer);

// The renderer's operations.
ZvStatus scanLineRender(Renderer* renderer, void* argument);
ZvStatus finishScanLineRenderer(ObjectHeader* record);
