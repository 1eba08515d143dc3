// Deferred primitives: nothing is expanded or turned into edges before the
// scan needs it. Each primitive of an instance waits in the Y-sort list at
// the line of its projected y maximum; when the scan reaches it, it is turned
// into edges at once or expanded, and the children of an expansion come back
// through the renderer's add-primitive operation to wait at their own line.
// An end marker per instance removes the instance and its subtree from the
// tree once the scan has passed below it. With ray tracing, primitives the
// scan will not draw are kept for the ray tracer alone.
//
// Invariant: every element of these kinds holds one reference on its
// primitive (or its instance) until it is reached or released.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct Prim;
struct Renderer;
struct Skeleton;
struct ViewBox;
struct YSortElement;

// InstMarker flag bits of the scan.
constexpr int32_t INST_INSIDE_VIEW = 0x8;
constexpr int32_t INST_OUTSIDE_VIEW = 0x80;
constexpr int32_t INST_KILLED = 0x100;

// Renderer flag: primitives go into the ray-trace tree as they are met.
constexpr int16_t RENDERER_FLAG_ROUTING = 0x40;

// Schedules an instance's primitive at its y maximum (clamped to the raster
// height and written back); view class -1 schedules nothing.
ZvStatus addINYSM(Renderer* renderer, Prim* prim, float* y, int32_t viewClass,
                  YSortElement** element);

// Schedules the instance's end marker one line below its y minimum; nothing
// when that lies below 0.
ZvStatus addINYSMarker(Renderer* renderer, InstMarker* instance, float yMin);

// Schedules an expanded primitive at its y maximum, at most the line after
// the current one; *element is null when it was not scheduled.
ZvStatus schedulePrim(Renderer* renderer, Prim* prim, float* y, YSortElement** element);

// Keeps a primitive for the ray tracer alone; *scheduled is 0 when it
// needed nothing.
ZvStatus rtOnly(Renderer* renderer, Prim* prim, int32_t* scheduled);

// A primitive's own ray-trace links (held without references); one that
// needs the tree link joins its instance's node.
ZvStatus setRayLinks(Renderer* renderer, Prim* prim);

// The add-primitive operation while a primitive is expanded.
ZvStatus addExpandedPrim(Renderer* renderer, Prim* child, const float* box);

// The reached procedures.
ZvStatus inysm2ppysm(Renderer* renderer, void* prim);
ZvStatus scanPrim(Renderer* renderer, void* prim);
ZvStatus expandPrim(Renderer* renderer, void* prim);
ZvStatus INYSMarker(Renderer* renderer, void* instance);
ZvStatus rtExpand(Renderer* renderer, void* prim);

// The release procedures: the element's reference goes.
void releasePrimElement(Skeleton* skeleton, void* prim);
void releaseInstanceElement(Skeleton* skeleton, void* instance);

// What a primitive can do and still needs.
bool scanRenderable(const Renderer* renderer, const Prim* prim);
bool needsTreeLink(const Renderer* renderer, const Prim* prim);
bool needsHitOwner(const Renderer* renderer, const Prim* prim);

// Marks the instance killed, kills its child instances first, unlinks it
// from its parent (or the renderer's root) and drops the tree's reference:
// 0, or 1 when it is not among its parent's children.
ZvStatus killINYSM(Renderer* renderer, InstMarker* instance);

// The renderer's view box with x and y narrowed to the crop window.
void cropViewBox(const Renderer* renderer, const Skeleton* skeleton, ViewBox* out);
