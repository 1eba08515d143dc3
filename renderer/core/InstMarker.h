// The instance tree: one InstMarker per group of the scene, carrying the
// composed matrices, the descriptions in force, the render-time light list,
// the union bound of what was added to it and the primitives added under it.
// The renderer's operations work on its current node; the renderer types walk
// the finished tree with ourTraverse (pre-order) and appTraverse (post-order).
// Defined in InstMarker.cpp, InstPrimList.cpp and Traverse.cpp.
#pragma once

#include <cstdint>

#include "renderer/core/Bound.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct BlockMgr;
struct PolyList;
struct Prim;
struct ProcList;
struct Renderer;
struct RTLL;

// InstMarker flag bits.
constexpr int32_t INST_EMPTY = 0x2;     // nothing added yet and no application node
constexpr int32_t INST_UNBOUNDED = 0x4; // something without a bound was added
constexpr int32_t INST_HAS_BOUND = 0x10;

// One primitive-list entry. In a deferred list the third word is a mark
// instead: non-zero once the primitive was withdrawn through it.
struct InstPrimEntry {
    Prim* prim;
    InstPrimEntry* next;
    union {
        Bound* bound; // the entry's own copy, or null
        intptr_t mark;
    };
};

struct InstMarker {
    ObjectHeader header; // destroy = freeInstMarker
    InstMarker* parent;
    InstMarker* firstChild; // newest first
    InstMarker* nextSibling;
    float matrix[16];       // composed object-to-camera matrix
    float normalMatrix[16]; // adjunct of the matrix
    void* appNode;
    ProcList* surfaceList; // shared with the parent until replaced
    ProcList* lightDescs;  // never inherited
    RTLL* lightList;       // shared with the parent until rebuilt
    Bound bound;
    int32_t flags;
    float localMatrix[16]; // the matrix last given, before composition
    InstPrimEntry* prims;  // newest first
    Prim* rayNode;         // not released with the node
    Renderer* owner;
    InstPrimEntry* deferred;
    BlockMgr* plainPool; // entries without a bound; made on first use
    int32_t plainFirst;
    int32_t plainGrow;
    BlockMgr* boundPool; // entries with a bound; made on first use
    int32_t boundFirst;
    int32_t boundGrow;
};

// A walk's function; a non-zero answer stops the walk.
using InstVisit = ZvStatus (*)(Renderer* renderer, InstMarker* node, void* user);

// A new node: no parent, children, lists or primitives, identity matrices,
// flags 0; null when out of memory.
InstMarker* newInstMarker(Renderer* renderer);

// The destroy procedure.
ZvStatus freeInstMarker(ObjectHeader* record);

// Adders: an old-interface primitive (application geometry, or a PolyList
// that gains a reference), an existing primitive with all its children, and a
// geometry marker; each unites the bound into the node.
ZvStatus instAddAppGeom(Renderer* renderer, InstMarker* node, void* appGeometry,
                        const Bound* bound);
ZvStatus instAddPolyList(Renderer* renderer, InstMarker* node, PolyList* list, const Bound* bound);
ZvStatus instAddPrim(Renderer* renderer, InstMarker* node, Prim* prim, const Bound* bound);
ZvStatus instAddMarker(Renderer* renderer, InstMarker* node, void* appObject, const Bound* bound);

// Folds a bound into the node's; null makes the node unbounded for good.
void instUnionBound(InstMarker* node, const Bound* bound);

// Puts a spatial-subdivision primitive on its node's deferred list (scanline
// and depth renderers only).
ZvStatus instDeferGrid(Renderer* renderer, Prim* prim);

// Gives back every primitive of the node's lists. The nodes and the
// primitives added to them hold each other, so a renderer's finish runs this
// over the tree before it lets go of the root.
ZvStatus releaseInstPrims(InstMarker* node);

// Walks: the node before its children, or the children first.
ZvStatus ourTraverse(Renderer* renderer, InstMarker* node, InstVisit visit, void* user);
ZvStatus appTraverse(Renderer* renderer, InstMarker* node, InstVisit visit, void* user);

// Entry pools.
ZvStatus newInstPrimEntry(InstMarker* node, const Bound* bound, InstPrimEntry** entry);
void freeInstPrimEntry(InstMarker* node, InstPrimEntry* entry);
void freeInstPools(InstMarker* node);
void releaseIdleInstPools(InstMarker* node);

// The renderer operations' box of six floats as a Bound of kind 0.
void boxToBound(const float* box, Bound* bound);
