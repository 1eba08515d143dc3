// Instance nodes: creation, destruction and the bounds of what they hold.
#include "renderer/core/InstMarker.h"

#include <new>

#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Entry pool sizes.
constexpr int32_t kFirstEntries = 20;
constexpr int32_t kMoreEntries = 20;

// Gives a withdrawn grid's children back the instance references that its
// withdrawal dropped.
ZvStatus regiveChildInstance(Renderer* /*renderer*/, Prim* child) {
    if (child->instance != nullptr) takeObject(&child->instance->header);
    return 0;
}

// The deferred entries: a withdrawn grid lives through the reference its
// withdrawal took and goes now, with the instance references of its children
// given back first so that its release balances them. The node's count is
// raised meanwhile so that those releases cannot destroy it under our feet.
void releaseDeferred(InstMarker* node) {
    while (node->deferred != nullptr) {
        InstPrimEntry* entry = node->deferred;
        node->deferred = entry->next;
        if (entry->mark != 0) {
            Prim* grid = entry->prim;
            ++node->header.refCount;
            grid->primClass->forEachChild(grid->primClass->owner, grid, regiveChildInstance);
            entry->mark = 0;
            releaseObject(&grid->header);
            --node->header.refCount;
        }
        entry->mark = 0;
        freeInstPrimEntry(node, entry);
    }
}

} // namespace

// Creation and destruction.
InstMarker* newInstMarker(Renderer* renderer) {
    void* memory = allocBytes(sizeof(InstMarker));
    if (memory == nullptr) return nullptr;
    auto* node = new (memory) InstMarker{};
    node->header.refCount = 0;
    node->header.destroy = freeInstMarker;
    matIdentity(node->matrix);
    matIdentity(node->normalMatrix);
    matIdentity(node->localMatrix);
    node->owner = renderer;
    node->plainFirst = kFirstEntries;
    node->plainGrow = kMoreEntries;
    node->boundFirst = kFirstEntries;
    node->boundGrow = kMoreEntries;
    return node;
}

ZvStatus freeInstMarker(ObjectHeader* record) {
    auto* node = reinterpret_cast<InstMarker*>(record);
    for (InstMarker* child = node->firstChild; child != nullptr;) {
        InstMarker* next = child->nextSibling;
        child->parent = nullptr;
        releaseObject(&child->header);
        child = next;
    }
    node->firstChild = nullptr;
    releaseObject(reinterpret_cast<ObjectHeader*>(node->surfaceList));
    releaseObject(reinterpret_cast<ObjectHeader*>(node->lightDescs));
    releaseObject(reinterpret_cast<ObjectHeader*>(node->lightList));
    node->surfaceList = nullptr;
    node->lightDescs = nullptr;
    node->lightList = nullptr;
    releaseInstPrims(node);
    freeInstPools(node);
    freeBytes(node);
    return 0;
}

// Emptying both lists; a primitive released here may withdraw onto the
// deferred list, which is emptied last.
ZvStatus releaseInstPrims(InstMarker* node) {
    ++node->header.refCount;
    while (node->prims != nullptr) {
        InstPrimEntry* entry = node->prims;
        node->prims = entry->next;
        Prim* prim = entry->prim;
        freeInstPrimEntry(node, entry);
        releaseObject(&prim->header);
    }
    releaseDeferred(node);
    --node->header.refCount;
    return 0;
}

// Bounds.
void instUnionBound(InstMarker* node, const Bound* bound) {
    if (bound == nullptr) {
        node->flags = (node->flags & ~INST_HAS_BOUND) | INST_UNBOUNDED;
        return;
    }
    if ((node->flags & INST_UNBOUNDED) != 0) return;
    if ((node->flags & INST_HAS_BOUND) != 0) {
        unionBound(&node->bound, bound, &node->bound, BOUND_BOX);
        return;
    }
    node->bound = *bound;
    node->flags |= INST_HAS_BOUND;
}

void boxToBound(const float* box, Bound* bound) {
    bound->kind = BOUND_BOX;
    for (int i = 0; i < 6; ++i)
        bound->values[i] = box[i];
}

// Grids wait on their node's deferred list (no reference is taken: the
// primitive list holds the grid).
ZvStatus instDeferGrid(Renderer* renderer, Prim* prim) {
    if (renderer->type != RENDERER_SCANLINE && renderer->type != RENDERER_DEPTH) return 0;
    InstMarker* node = prim->instance;
    if (node == nullptr) return 0;
    InstPrimEntry* entry = nullptr;
    const ZvStatus status = newInstPrimEntry(node, nullptr, &entry);
    if (status != 0) return status;
    entry->prim = prim;
    entry->mark = 0;
    entry->next = node->deferred;
    node->deferred = entry;
    return 0;
}
