// The primitive lists of instance nodes: entry pools and the adders.
#include <initializer_list>
#include <new>

#include "renderer/core/InstMarker.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/BlockMgr.h"

namespace {

// An entry with a bound carries its copy right behind the three words.
struct BoundEntry {
    InstPrimEntry entry;
    Bound bound;
};

// The primitive takes the node as its instance and the entry takes the
// primitive; the node is no longer empty.
void linkPrim(InstMarker* node, InstPrimEntry* entry, Prim* prim, const Bound* bound) {
    if (prim->instance != node) {
        takeObject(&node->header);
        releaseObject(prim->instance != nullptr ? &prim->instance->header : nullptr);
        prim->instance = node;
    }
    node->flags &= ~INST_EMPTY;
    entry->prim = prim;
    takeObject(&prim->header);
    entry->next = node->prims;
    node->prims = entry;
    instUnionBound(node, bound);
}

// The shared path of the old-interface and marker adders.
ZvStatus addMadePrim(Renderer* renderer, InstMarker* node, int32_t classId, void* data,
                     const Bound* bound) {
    LibContext* context = renderer->globals.libContext;
    PrimClass* primClass = findPrimClass(context, classId);
    if (data == nullptr) return NO_MEMORY;
    InstPrimEntry* entry = nullptr;
    ZvStatus status = newInstPrimEntry(node, bound, &entry);
    if (status != 0) {
        if (primClass != nullptr) primClass->freeData(context, data);
        return status;
    }
    Prim* prim = nullptr;
    status = createPrim(context, &prim, data, classId);
    if (status != 0) {
        if (primClass != nullptr) primClass->freeData(context, data);
        freeInstPrimEntry(node, entry);
        return status;
    }
    prim->flags |= PRIM_RENDERER_MADE;
    linkPrim(node, entry, prim, bound);
    return 0;
}

// Gives a child the renderer's attach node as its instance.
ZvStatus attachChild(Renderer* renderer, Prim* child) {
    return attachPrimToInst(renderer, child);
}

} // namespace

// Entry pools.
ZvStatus newInstPrimEntry(InstMarker* node, const Bound* bound, InstPrimEntry** entry) {
    *entry = nullptr;
    // A renderer gives up its current instance when its frame starts, so
    // geometry added after that has nowhere to go.
    if (node == nullptr) return INVALID_ARGUMENT;
    BlockMgr*& pool = bound != nullptr ? node->boundPool : node->plainPool;
    if (pool == nullptr) {
        pool = bound != nullptr
                   ? newBlockMgr(sizeof(BoundEntry), node->boundFirst, node->boundGrow)
                   : newBlockMgr(sizeof(InstPrimEntry), node->plainFirst, node->plainGrow);
        if (pool == nullptr) return NO_MEMORY;
    }
    void* block = getBlock(pool);
    if (block == nullptr) return NO_MEMORY;
    if (bound != nullptr) {
        auto* made = new (block) BoundEntry{};
        made->bound = *bound;
        made->entry.bound = &made->bound;
        *entry = &made->entry;
    } else {
        *entry = new (block) InstPrimEntry{};
        (*entry)->bound = nullptr;
    }
    return 0;
}

void freeInstPrimEntry(InstMarker* node, InstPrimEntry* entry) {
    putBlock(entry->mark != 0 ? node->boundPool : node->plainPool, entry);
}

void freeInstPools(InstMarker* node) {
    freeBlockMgr(node->plainPool);
    freeBlockMgr(node->boundPool);
    node->plainPool = nullptr;
    node->boundPool = nullptr;
}

// A pool is idle when every block it handed out (those made in chunks less
// those never handed out) is back on its free list.
void releaseIdleInstPools(InstMarker* node) {
    for (BlockMgr** pool : {&node->plainPool, &node->boundPool}) {
        if (*pool != nullptr && (*pool)->freeCount == (*pool)->made - (*pool)->left) {
            freeBlockMgr(*pool);
            *pool = nullptr;
        }
    }
}

// Adders.
ZvStatus instAddAppGeom(Renderer* renderer, InstMarker* node, void* appGeometry,
                        const Bound* bound) {
    OldIfaceData* data = newOldIfaceData(OLD_IFACE_APP_GEOMETRY, appGeometry);
    return addMadePrim(renderer, node, PRIM_OLD_INTERFACE, data, bound);
}

ZvStatus instAddPolyList(Renderer* renderer, InstMarker* node, PolyList* list, const Bound* bound) {
    OldIfaceData* data = newOldIfaceData(OLD_IFACE_POLY_LIST, list);
    return addMadePrim(renderer, node, PRIM_OLD_INTERFACE, data, bound);
}

ZvStatus instAddMarker(Renderer* renderer, InstMarker* node, void* appObject, const Bound* bound) {
    MarkerData* data = newMarkerData(appObject, bound);
    return addMadePrim(renderer, node, PRIM_MARKER, data, bound);
}

ZvStatus instAddPrim(Renderer* renderer, InstMarker* node, Prim* prim, const Bound* bound) {
    InstPrimEntry* entry = nullptr;
    ZvStatus status = newInstPrimEntry(node, bound, &entry);
    if (status != 0) return status | PRIMITIVE_ERROR;
    InstMarker* previous = renderer->attachInstance;
    renderer->attachInstance = node;
    status = prim->primClass->forEachChild(renderer, prim, attachChild);
    renderer->attachInstance = previous;
    if (status != 0) {
        freeInstPrimEntry(node, entry);
        return status | PRIMITIVE_ERROR;
    }
    linkPrim(node, entry, prim, bound);
    return 0;
}
