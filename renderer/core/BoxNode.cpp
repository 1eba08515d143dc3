// Bounding-box nodes of the ray-trace tree.
#include "renderer/core/BoxNode.h"

#include <cstdio>
#include <new>

#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/UpdateFF.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Matches the -1.0 that BoxPending uses for an entry in no bucket; the ray test also writes it
// after unlinking an entry.
constexpr float kNotInBucket = -1.0f;

BoxNodeData* dataOf(const Prim* prim) {
    return static_cast<BoxNodeData*>(prim->data);
}

YSortHooks defaultHooks() {
    YSortHooks h{};
    // With no scan registered an entry has no object, so removeAABBoxPending finds no match for a
    // non-null object and answers 1.
    h.entryObject = [](void*) -> void* { return nullptr; };
    h.expandEntry = nullFuncStubbed;
    h.removeFromYBucket = nullFuncStubbed;
    return h;
}

// The record is built on first use, so another module can set its hooks while statics are still
// being initialised, whatever order the modules load in.
YSortHooks& hooks() {
    static YSortHooks h = defaultHooks();
    return h;
}

// Unlinks and releases a child; false when the node does not hold it.
bool dropChild(BoxNodeData* data, Prim* child) {
    // Walking the address of each link lets the first child and a later one be unlinked by the
    // same assignment.
    for (BoxChild** link = &data->children; *link != nullptr; link = &(*link)->next) {
        if ((*link)->prim != child) continue;
        BoxChild* gone = *link;
        *link = gone->next;
        // The reference goes back before the link is freed, because the primitive is reached
        // through the link.
        releaseObject(&gone->prim->header);
        freeBytes(gone);
        return true;
    }
    return false;
}

// Runs at load and fills the class table entry for its effect alone; nothing reads the constant.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_BOX_NODE);
    c->intersect = boxNodeIntersect;
    c->addChild = boxNodeAddChild;
    c->createData = newBoxNodeData;
    c->freeData = freeBoxNodeData;
    c->print = boxNodePrint;
    c->prepare = boxNodePrepare;
    return true;
}();

} // namespace

// Hooks.
void setYSortHooks(const YSortHooks& given) {
    YSortHooks& h = hooks();
    // A null field keeps the hook already in place, so a caller can replace one hook without
    // knowing the others.
    if (given.entryObject != nullptr) h.entryObject = given.entryObject;
    if (given.expandEntry != nullptr) h.expandEntry = given.expandEntry;
    if (given.removeFromYBucket != nullptr) h.removeFromYBucket = given.removeFromYBucket;
}

void resetYSortHooks() {
    hooks() = defaultHooks();
}

const YSortHooks& ySortHooks() {
    return hooks();
}

ZvStatus yBucketIndex(int32_t y, int32_t lastBucket, int32_t* index) {
    // The sentinel is tested first because it is negative and would otherwise end as BAD_BUCKET.
    if (y == YBUCKET_ABOVE_IMAGE) {
        *index = YBUCKET_ABOVE_INDEX;
        return 0;
    }
    // Bucket i takes the values above i up to and including i + 1: 65536 (1.0) gives 65535 >> 16 =
    // 0, while 65537 gives 1. Zero is a case of its own, since (0 - 1) >> 16 would be -1.
    const int32_t i = y != 0 ? (y - 1) >> 16 : 0;
    if (i < 0 || i > lastBucket) return BAD_BUCKET;
    *index = i;
    return 0;
}

// Private data.
ZvStatus newBoxNodeData(LibContext* /*context*/, void* /*argument*/, void** data) {
    *data = nullptr;
    void* memory = allocBytes(sizeof(BoxNodeData));
    if (memory == nullptr) return NO_MEMORY;
    *data = new (memory) BoxNodeData{};
    return 0;
}

ZvStatus freeBoxNodeData(LibContext* /*context*/, void* data) {
    auto* node = static_cast<BoxNodeData*>(data);
    // Null is accepted and answers 0.
    if (node == nullptr) return 0;
    while (node->children != nullptr) {
        BoxChild* next = node->children->next;
        releaseObject(&node->children->prim->header);
        freeBytes(node->children);
        node->children = next;
    }
    while (node->pending != nullptr) {
        BoxPending* next = node->pending->next;
        // Only the pending record is freed; the scan's entry and skeleton are left alone, as the
        // node took no reference on them.
        freeBytes(node->pending);
        node->pending = next;
    }
    freeBytes(node);
    return 0;
}

ZvStatus boxNodeAddChild(Renderer* /*renderer*/, Prim* prim, Prim* child) {
    void* memory = allocBytes(sizeof(BoxChild));
    // The allocation comes before the reference is taken, so a failure leaves both the child's
    // count and the list unchanged.
    if (memory == nullptr) return NO_MEMORY;
    auto* entry = new (memory) BoxChild{};
    takeObject(&child->header);
    entry->prim = child;
    entry->next = dataOf(prim)->children;
    dataOf(prim)->children = entry;
    return 0;
}

ZvStatus addAABBoxPending(Prim* node, void* entry, void* skeleton, float y) {
    void* memory = allocBytes(sizeof(BoxPending));
    if (memory == nullptr) return NO_MEMORY;
    // New entries go to the front, which is also the end the ray test expands from.
    auto* pending = new (memory) BoxPending{entry, y, skeleton, dataOf(node)->pending};
    dataOf(node)->pending = pending;
    return 0;
}

ZvStatus removeAABBoxPending(Prim* node, void* object) {
    for (BoxPending** link = &dataOf(node)->pending; *link != nullptr; link = &(*link)->next) {
        // Entries are matched by the object the hook reads from them, not by entry address, and
        // the search stops at the first match.
        if (hooks().entryObject((*link)->entry) != object) continue;
        BoxPending* gone = *link;
        *link = gone->next;
        freeBytes(gone);
        return 0;
    }
    return 1;
}

ZvStatus boxNodePrint(Prim* prim) {
    const BoxNodeData* d = dataOf(prim);
    const float* v = d->bound.values;
    if (d->infinite != 0 || d->bound.kind == BOUND_INFINITE) {
        std::printf("bBox: infinite extent kids:\n");
    } else if (d->bound.kind == BOUND_BOX) {
        std::printf("bBox: min %.1f %.1f %.1f max %.1f %.1f %.1f kids:\n", v[0], v[1], v[2], v[3],
                    v[4], v[5]);
    } else if (d->bound.kind == BOUND_SPHERE) {
        std::printf("bBox: pos %f %f %f rad %f\n", v[0], v[1], v[2], v[3]);
    } else {
        std::printf("bBox: unknown bound type!!\n");
    }
    if (d->pending != nullptr) std::printf("Some unexpanded eles\n");
    // Each child prints through its own class, so nested box nodes print their whole subtree.
    for (const BoxChild* c = d->children; c != nullptr; c = c->next)
        c->prim->primClass->print(c->prim);
    return 0;
}

ZvStatus boxNodePrepare(Renderer* /*renderer*/, Prim* prim, void* argument) {
    BoxNodeData* d = dataOf(prim);
    // An infinite node returns before the argument is read and leaves its extent as it was.
    if (d->infinite != 0) return 0;
    const auto* xform = static_cast<const PrimXform*>(argument);
    // The bound is overwritten in place, so a second call would apply the matrix twice; the ray
    // test guards its children with PRIM_PREPARED. The extent is measured afterwards, so it
    // belongs to the transformed box.
    ZvStatus status = transformBound(xform->pointMatrix, &d->bound);
    if (status == 0) status = boundMaxExtent(&d->bound, &d->extent);
    return status;
}

// The ray test: the box, then every pending child expanded, then each
// child; the nearest hit wins and ties keep the earlier child.
ZvStatus boxNodeIntersect(RenderGlobals* globals, Prim* prim, void* /*container*/, RayRecord* ray,
                          float /*minimumScale*/, float /*nearest*/, int32_t kind, HitRecord** hit,
                          int32_t* found) {
    *found = 0;
    BoxNodeData* d = dataOf(prim);
    if (d->infinite == 0) {
        float entry = 0.0f;
        const ZvStatus status = rayBoxEntry(&d->bound, ray, &entry);
        if (status != 0) return status;
        // Zero means a miss. An origin inside the box gives 1.0, so such a ray still goes on to
        // the children.
        if (entry == 0.0f) return 0;
    }
    while (d->pending != nullptr) {
        BoxPending* first = d->pending;
        // An entry still in a bucket is unlinked before it is expanded, so the scan does not meet
        // it again. The bucket is found from the 16.16 form of y: 2.5 becomes 163840.
        if (first->y != kNotInBucket) {
            const ZvStatus status = hooks().removeFromYBucket(
                first->skeleton, first->entry, static_cast<int32_t>(first->y * 65536.0f));
            if (status != 0) return status;
            // Marked at once, so that if the expansion fails and a later ray retries this entry,
            // it is not unlinked a second time.
            first->y = kNotInBucket;
        }
        const ZvStatus status = hooks().expandEntry(first->skeleton, first->entry);
        if (status != 0) return status;
        // The expansion removes its pending entry; one it left is dropped
        // here so the loop always ends.
        if (d->pending == first) {
            d->pending = first->next;
            freeBytes(first);
        }
    }
    Renderer* renderer = rendererOf(globals, prim);
    LibContext* context = prim->primClass->libContext;
    const Prim* origin = ray->originPrim;
    HitRecord* best = nullptr;
    // The list head is read only after the pending loop, so children added by an expansion are
    // tested by this same ray.
    BoxChild* c = d->children;
    while (c != nullptr) {
        Prim* child = c->prim;
        // Read now because dropChild may free this link further down.
        BoxChild* next = c->next;
        if ((kind & RAY_SHADOW) != 0 && (child->flags & PRIM_NO_SHADOW_RAYS) != 0) {
            c = next;
            continue;
        }
        // Children are prepared by the first ray that gets this far. The flag is set only on
        // success, so the matrix is applied once.
        if ((child->flags & PRIM_PREPARED) == 0) {
            PrimXform xform;
            primXformOf(child, &xform);
            ZvStatus status = child->primClass->prepare(renderer, child, &xform);
            if (status != 0) {
                // A terminate status skips the error handler and goes straight to the caller. For
                // other failures the handler decides: a zero answer drops the child from the node
                // for good and the loop goes on, anything else ends the ray test.
                if (!isTerminate(status))
                    status =
                        errorHandler(status | RENDER_ERROR, renderer->globals.libContext, nullptr);
                if (status != 0) {
                    // The caller receives a record only on success, so each early exit must give
                    // back the best hit held so far.
                    if (best != nullptr) giveBackHitRecord(context, best);
                    return status;
                }
                if (!dropChild(d, child)) {
                    if (best != nullptr) giveBackHitRecord(context, best);
                    return PRIM_BAD_PRIMITIVE;
                }
                c = next;
                continue;
            }
            child->flags |= PRIM_PREPARED;
        }
        // A reflection ray passes over flagged children that share the attribute of the primitive
        // it started from.
        if ((kind & RAY_REFLECTION) != 0 && origin != nullptr &&
            origin->attribute == child->attribute && (child->flags & PRIM_SKIP_SAME_ATTR) != 0) {
            c = next;
            continue;
        }
        // Every child starts from the node's own extent, and updateFF may adjust this local copy
        // without affecting the next child.
        float scale = d->extent;
        ZvStatus status = updateFF(globals, child, ray, &scale, kind);
        HitRecord* record = nullptr;
        int32_t hitThis = 0;
        if (status == 0)
            status = child->primClass->intersect(globals, child, nullptr, ray, scale, 0.0f, kind,
                                                 &record, &hitThis);
        if (status != 0) {
            if (best != nullptr) giveBackHitRecord(context, best);
            return status;
        }
        if (hitThis != 0) {
            // The negated comparison makes an equal distance lose to the record already held: with
            // hits at 5.0, 3.0 and 3.0 the second is kept. The losing record is given back, so at
            // most one is held between children.
            if (best != nullptr && !(record->distance < best->distance)) {
                giveBackHitRecord(context, record);
            } else {
                if (best != nullptr) giveBackHitRecord(context, best);
                best = record;
            }
        }
        c = next;
    }
    if (best != nullptr) {
        *hit = best;
        *found = 1;
    }
    return 0;
}
