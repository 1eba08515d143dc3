// The bounding-box node (class 5): a box around child primitives, made by
// the scanline renderer for each group of primitives in its Y-sort list. A
// ray that misses the box skips every child; a ray that reaches it first
// expands the children the scan has not come to yet (the pending entries),
// so nothing a ray can reach is still waiting.
//
// The node holds one reference on every child (newest first). Pending
// entries name Y-sort entries of the scan; the scan tells the node how to
// read and expand them through the hook record below, which the scanline
// module fills at load.
#pragma once

#include <cstdint>

#include "renderer/core/Bound.h"
#include "renderer/system/ZvStatus.h"

struct HitRecord;
struct LibContext;
struct Prim;
struct RayRecord;
struct Renderer;
struct RenderGlobals;

struct BoxChild {
    Prim* prim;
    BoxChild* next;
};

// A child still waiting in the Y-sort list. y is -1.0 when it is in no
// bucket.
struct BoxPending {
    void* entry;
    float y;
    void* skeleton;
    BoxPending* next;
};

struct BoxNodeData {
    int16_t infinite; // 1: no box test
    Bound bound;      // object space until prepare, camera space after
    float extent;     // largest box extent after prepare
    BoxChild* children;
    BoxPending* pending;
};

// What the scan provides for pending entries: the object (primitive) of a
// Y-sort entry; its expansion with the skeleton's scan state, which also
// removes the pending entry (removeAABBoxPending); and the unlinking of an
// entry from its bucket by its 16.16 y.
struct YSortHooks {
    void* (*entryObject)(void* entry);
    ZvStatus (*expandEntry)(void* skeleton, void* entry);
    ZvStatus (*removeFromYBucket)(void* skeleton, void* entry, int32_t y);
};

// Replaces the hooks that are given (non-null); the defaults answer
// STUBBED_OUT (no scan has registered).
void setYSortHooks(const YSortHooks& hooks);
void resetYSortHooks();
const YSortHooks& ySortHooks();

// The 16.16 y that selects the bucket of entries above the image (-100.5).
constexpr int32_t YBUCKET_ABOVE_IMAGE = static_cast<int32_t>(0xFF9B8000u);
constexpr int32_t YBUCKET_ABOVE_INDEX = -1;

// The bucket of a 16.16 y: (y - 1) >> 16, 0 for y = 0, YBUCKET_ABOVE_INDEX
// for the sentinel; BAD_BUCKET outside [0, lastBucket].
ZvStatus yBucketIndex(int32_t y, int32_t lastBucket, int32_t* index);

// Pending entries, pushed and removed by the scan. Removal answers 1 when
// no entry names the object.
ZvStatus addAABBoxPending(Prim* node, void* entry, void* skeleton, float y);
ZvStatus removeAABBoxPending(Prim* node, void* object);

// The class operations.
ZvStatus boxNodeIntersect(RenderGlobals* globals, Prim* prim, void* container, RayRecord* ray,
                          float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                          int32_t* found);
ZvStatus boxNodeAddChild(Renderer* renderer, Prim* prim, Prim* child);
ZvStatus newBoxNodeData(LibContext* context, void* argument, void** data);
ZvStatus freeBoxNodeData(LibContext* context, void* data);
ZvStatus boxNodePrint(Prim* prim);
ZvStatus boxNodePrepare(Renderer* renderer, Prim* prim, void* xform);
