// The depth renderer (renderer type 2): it writes the depth maps of the
// lights whose descriptions ask for them. Its frame takes the scene in like
// the scanline renderer, collects those lights (the root's and the global
// ones into the renderer-wide list, the others per instance), and for every
// view a light asks for scans the instance's subtree with a skeleton of its
// own, writing the visible spans as depth texels into a depth table that is
// cropped to what was drawn and stored in the frame cache or a table file.
// The module registers the constructor with createRenderer at load.
//
// Invariants: a constructed renderer's type data is a DepthRendererData
// whose first member is the skeleton of the view being scanned (null between
// views), so rendererSkeleton finds it; the Renderer's camera and OutputSpec
// are the caller's again after every view, failed or not; the full-raster
// table the views draw into is all zero between views, and what a view
// stores is a table of its own.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct Camera;
struct DepthInfo;
struct InstMarker;
struct MapViewRequest;
struct LibContext;
struct OutputDesc;
struct OutputSpec;
struct Renderer;
struct Skeleton;
struct Span;
struct Table;
struct TableCache;

// Renderer flag bits this type reads.
constexpr int16_t DEPTH_FLAG_NO_SCAN = 0x100;    // the frame and line operations do nothing
constexpr int16_t DEPTH_FLAG_NO_RESOLVE = 0x200; // spans are made but not resolved
constexpr int16_t DEPTH_FLAG_NO_TEXELS = 0x400;  // spans are resolved, nothing is written

// The light query flag that keeps a map in the frame cache instead of a file.
constexpr int16_t DEPTH_QUERY_KEEP = 0x8;

struct DepthRendererData {
    Skeleton* skeleton; // of the view being scanned
    // The full-raster table the views draw into, kept from view to view so
    // that each one clears only the lines the last one drew on: between
    // views every texel is zero.
    Table* texels;
};

// One texel of a depth table: camera-space depth and its change per pixel
// along x and y.
struct DepthTexel {
    float depth;
    int16_t slopeX;
    int16_t slopeY;
};
static_assert(sizeof(DepthTexel) == 8, "a depth texel is 8 bytes");

ZvStatus createDepthRenderer(LibContext* context, int32_t type, Renderer** renderer,
                             void* appObject, OutputSpec* outputSpec, Camera* camera,
                             TableCache* callerCache, const char* options);

// The renderer's operations.
ZvStatus depthRender(Renderer* renderer, void* argument);
ZvStatus depthFinish(ObjectHeader* record);

// The OutputDesc of a map view; answers 0.
ZvStatus DepthOutput(OutputDesc* desc, const OutputSpec* outSpec, int32_t flags);

// The OutputDesc's drawing operation of a map view: the stretch's depths
// into the skeleton's depth table.
ZvStatus depthDrawSpans(Renderer* renderer, OutputDesc* desc, Span* front, int32_t x0, int32_t x1);

// The view's depth table on the skeleton: the renderer's full-raster table
// (made anew when the raster changes), its depth block reset. 155 without a
// name, the table module's status when it cannot be made. near, far, the
// view size and the eye go into its depth block.
ZvStatus newDepthMap(Renderer* renderer, Skeleton* skeleton, const char* name, const Camera* camera,
                     int32_t width, int32_t height);

// Stores a copy of the skeleton's depth table cropped to what was drawn in
// the frame cache with skeleton flag 0x1000, else in a table file of its
// name; the skeleton's table is dropped in every case.
ZvStatus storeDepthMap(Renderer* renderer, Skeleton* skeleton);

// The skeleton lets go of its depth table, the lines the view drew on
// cleared for the next view.
void dropDepthMap(Skeleton* skeleton);

// One view a light of the instance asks for: the Renderer takes the view's
// camera and OutputSpec, the instance's subtree is scheduled and scanned
// into a new depth table, the map is stored, and the Renderer's camera and
// OutputSpec are put back.
ZvStatus renderMapView(Renderer* renderer, InstMarker* instance, const MapViewRequest& view);
