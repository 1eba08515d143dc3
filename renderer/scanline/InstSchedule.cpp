// Bound propagation, ray-trace nodes and per-instance scheduling.
#include "renderer/scanline/InstSchedule.h"

#include "renderer/core/Bound.h"
#include "renderer/core/BoxNode.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/scanline/Deferred.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ErrorReport.h"

namespace {

// Settles the bounds of an instance tree, gives its instances box nodes for the ray tracer, and
// moves their primitives into the Y-sort list or drops them. The three entry points talk through
// the instances: propagateBounds leaves the bound and the inherited flag that buildRayNodes reads,
// and scheduleInstances projects that bound and ties scheduled elements to the ray node, so they
// have to run in that order. View flags pass from parent to child during the last walk. Failures
// come back as a status, but a failed projection can be forgiven by the error handler.
constexpr int32_t kBoxNodeClass = 5;

bool known(const InstMarker* node) {
    return (node->flags & INST_HAS_BOUND) != 0;
}

bool rayTracing(const Renderer* r) {
    return (r->flags & RENDERER_FLAG_RAY_TRACE) != 0;
}

// A child's bound in its parent's space.
Bound inParent(const InstMarker* child) {
    Bound b = child->bound;
    transformBound(child->localMatrix, &b);
    return b;
}

// Widens the node's bound by the child's box and marks the child, so that the later passes neither
// test it nor add it again.
void fold(InstMarker* node, InstMarker* child) {
    const Bound b = inParent(child);
    unionBound(&node->bound, &b, &node->bound, node->bound.kind);
    child->flags |= INST_FOLDED;
}

// Children first: an instance with nothing of its own takes its children's
// bounds; a known bound takes in every known child's.
ZvStatus unionChildren(Renderer*, InstMarker* node, void*) {
    if (node->firstChild == nullptr) return 0;
    // An instance with primitives but no known bound stays unknown, since its children's boxes say
    // nothing about its own primitives. One child without a bound blocks the union too, because
    // the result could be too small.
    if (!known(node) && node->prims == nullptr) {
        bool all = true;
        for (const InstMarker* c = node->firstChild; c != nullptr; c = c->nextSibling)
            all = all && known(c);
        if (all) {
            // Starts from a real box instead of an empty one. The loop below folds this child
            // again, which adds nothing to the box but sets its folded flag.
            node->bound = inParent(node->firstChild);
            node->flags |= INST_HAS_BOUND;
        }
    }
    if (!known(node)) return 0;
    for (InstMarker* c = node->firstChild; c != nullptr; c = c->nextSibling)
        if (known(c)) fold(node, c);
    return 0;
}

// Then from the root down: a known bound outside its parent's raises the
// grow flag; an unknown one is the parent's (infinite at the root).
ZvStatus checkAgainstParent(Renderer*, InstMarker* node, void* user) {
    auto* grow = static_cast<bool*>(user);
    if (known(node)) {
        // A folded child lies within its parent by construction and needs no test.
        if (node->parent != nullptr && (node->flags & INST_FOLDED) == 0 && known(node->parent)) {
            const Bound own = inParent(node);
            int32_t contains = 0;
            boundContains(&node->parent->bound, &own, &contains);
            if (contains == 0) *grow = true;
        }
        return 0;
    }
    if (node->parent != nullptr) {
        // The parent was visited first, so its bound is settled by now, and a chain of unknown
        // instances hands one bound all the way down.
        node->bound = node->parent->bound;
        node->flags |= INST_HAS_BOUND | INST_INHERITED;
    } else {
        node->bound.kind = BOUND_INFINITE;
        node->flags |= INST_HAS_BOUND;
    }
    return 0;
}

// Children come first here as well, so a child has its final box before its parent takes it in.
ZvStatus growParents(Renderer*, InstMarker* node, void*) {
    for (InstMarker* c = node->firstChild; c != nullptr; c = c->nextSibling) {
        if ((c->flags & INST_FOLDED) != 0 || !known(c)) continue;
        fold(node, c);
        // Without the folded flag the node's own parent takes in the larger box in turn, which
        // carries the growth up to the root. Without the inherited flag the node gets a box of its
        // own in makeRayNode, as its bound is no longer just a copy.
        node->flags &= ~(INST_FOLDED | INST_INHERITED);
    }
    return 0;
}

// The node of one instance.
ZvStatus makeRayNode(Renderer* renderer, InstMarker* node, void* user) {
    // Relies on the parent having been visited already, so that its node exists to be shared.
    if ((node->flags & INST_INHERITED) != 0 && node->parent != nullptr) {
        node->rayNode = node->parent->rayNode;
        return 0;
    }
    LibContext* context = renderer->globals.libContext;
    void* record = nullptr;
    ZvStatus status = createPrimData(context, kBoxNodeClass, nullptr, &record);
    Prim* box = nullptr;
    if (status == 0) {
        status = createPrim(context, &box, record, kBoxNodeClass);
        // The box never came into being, so the record is still ours to free.
        if (status != 0) freePrimData(context, kBoxNodeClass, record);
    }
    if (status != 0) {
        *static_cast<InstMarker**>(user) = node;
        return status;
    }
    // Holds the box while it is being linked; for a node with a parent this reference is given up
    // again at the end.
    takeObject(&box->header);
    auto* data = static_cast<BoxNodeData*>(box->data);
    data->infinite = node->bound.kind == BOUND_INFINITE ? 1 : 0;
    data->bound = node->bound;
    box->instance = node;
    // The box points back at the instance, which therefore has to live as long as the box needs
    // it.
    takeObject(&node->header);
    box->flags |= PRIM_RENDERER_MADE;
    node->rayNode = box;
    Prim* parentNode = node->parent != nullptr ? node->parent->rayNode : nullptr;
    if (parentNode != nullptr && parentNode != box) {
        status = parentNode->primClass->addChild(renderer, parentNode, box);
        if (status != 0) {
            // Unhooked because the release below may free the box, and the instance must not keep
            // a pointer to it.
            node->rayNode = nullptr;
            *static_cast<InstMarker**>(user) = node;
        }
    }
    // The parent's node (or the renderer, for the root) holds the node.
    if (parentNode != nullptr) releaseObject(&box->header);
    return status;
}

// A failing screen range: reported; when forgiven the whole raster.
ZvStatus rangeFailure(const Skeleton* s, ZvStatus status, float* yMax, float* yMin,
                      int32_t* viewClass, int32_t fallbackClass) {
    // A request to terminate passes straight through; other failures go to the handler, and a
    // nonzero answer from it stops the walk.
    if (isTerminate(status)) return status;
    const ZvStatus answer = errorHandler(status | RENDER_ERROR, s->libContext, nullptr);
    if (answer != 0) return answer;
    *yMax = static_cast<float>(s->output->height);
    if (yMin != nullptr) *yMin = -1.0f;
    *viewClass = fallbackClass;
    return 0;
}

// A primitive the scan will not draw: for the ray tracer alone, or gone.
ZvStatus dropOrKeep(Renderer* renderer, Prim* prim) {
    // Uses up the reference that came with the primitive's entry, on failure too, so callers must
    // not touch the primitive afterwards.
    ZvStatus status = 0;
    if (rayTracing(renderer)) {
        status = setRayLinks(renderer, prim);
        int32_t scheduled = 0;
        if (status == 0) status = rtOnly(renderer, prim, &scheduled);
    }
    releaseObject(&prim->header);
    return status;
}

} // namespace

ZvStatus propagateBounds(Renderer* renderer) {
    InstMarker* root = renderer->rootInstance;
    if (root == nullptr) return 0;
    ZvStatus status = appTraverse(renderer, root, unionChildren, nullptr);
    if (status != 0) return status;
    bool grow = false;
    status = ourTraverse(renderer, root, checkAgainstParent, &grow);
    if (status != 0 || !grow) return status;
    return appTraverse(renderer, root, growParents, nullptr);
}

ZvStatus buildRayNodes(Renderer* renderer, InstMarker** firstFailed) {
    *firstFailed = nullptr;
    if (renderer->rootInstance == nullptr) return 0;
    return ourTraverse(renderer, renderer->rootInstance, makeRayNode, firstFailed);
}

ZvStatus scheduleInstances(Renderer* renderer) {
    if (renderer->rootInstance == nullptr) return 0;
    return ourTraverse(renderer, renderer->rootInstance, scheduleInstance, nullptr);
}

// Finds one view class and y range for the instance, then empties its list, giving a primitive the
// instance's range or a tighter one from its own bound. Once an entry is unlinked, the loop owns
// both it and its reference on the primitive, so a new exit from the loop has to give back both.
ZvStatus scheduleInstance(Renderer* renderer, InstMarker* instance, void*) {
    if ((instance->flags & INST_EMPTY) != 0 || instance->prims == nullptr) return 0;
    Skeleton* s = rendererSkeleton(renderer);
    const ViewBox* viewBox = renderer->globals.viewBox;
    const InstMarker* parent = instance->parent;
    if (parent != nullptr) {
        if ((parent->flags & INST_INSIDE_VIEW) != 0) instance->flags |= INST_INSIDE_VIEW;
        if ((parent->flags & INST_OUTSIDE_VIEW) != 0) {
            instance->flags |= INST_OUTSIDE_VIEW;
            // With ray tracing on, the walk goes on so that dropOrKeep can still hand the hidden
            // primitives to the ray tracer.
            if (!rayTracing(renderer)) return 0;
        }
    }
    const bool inside = (instance->flags & INST_INSIDE_VIEW) != 0;
    const bool outside = (instance->flags & INST_OUTSIDE_VIEW) != 0;
    const float* matrix = (instance->flags & INST_NO_MATRIX) != 0 ? nullptr : instance->matrix;
    float yMax = 0.0f, yMin = 0.0f;
    int32_t viewClass = 0;
    ZvStatus status;
    // The class is already known from the flags, so just the y range is projected.
    if (inside || outside) {
        viewClass = inside ? VIEW_INSIDE : VIEW_OUTSIDE;
        status = boxYRange(viewBox, matrix, &instance->bound, &yMax, &yMin);
        if (status != 0) {
            status = rangeFailure(s, status, &yMax, &yMin, &viewClass, inside ? 1 : 0);
            if (status != 0) return status;
        }
    } else {
        status = boxYRangeView(viewBox, s->output->height, matrix, &instance->bound, &yMax, &yMin,
                               &viewClass);
        if (status != 0) {
            status = rangeFailure(s, status, &yMax, &yMin, &viewClass, 0);
            if (status != 0) return status;
        }
    }
    // Stored on the instance because its children are visited later and read these flags from it.
    if (viewClass == VIEW_INSIDE) instance->flags |= INST_INSIDE_VIEW;
    if (viewClass == VIEW_OUTSIDE) instance->flags |= INST_OUTSIDE_VIEW;

    bool first = true;
    while (instance->prims != nullptr) {
        InstPrimEntry* entry = instance->prims;
        instance->prims = entry->next;
        Prim* prim = entry->prim;
        const Bound* own = entry->bound;
        if (viewClass == VIEW_OUTSIDE) {
            freeInstPrimEntry(instance, entry);
            status = dropOrKeep(renderer, prim);
            if (status != 0) return status;
            continue;
        }
        if ((instance->flags & INST_INSIDE_VIEW) != 0) prim->flags |= PRIM_INSIDE_VIEW;
        float primYMax = yMax;
        int32_t primClass = viewClass;
        // When the instance straddles the view, a primitive's own bound may still lie fully inside
        // or outside. When the instance is inside, so is the primitive, and a tighter y maximum is
        // all there is to gain.
        if (own != nullptr) {
            if ((instance->flags & INST_INSIDE_VIEW) != 0) {
                primClass = VIEW_INSIDE;
                status = boxYMax(viewBox, matrix, own, &primYMax);
            } else {
                status =
                    boxYMaxView(viewBox, s->output->height, matrix, own, &primYMax, &primClass);
            }
            if (status != 0) {
                const int32_t fallback = (instance->flags & INST_INSIDE_VIEW) != 0 ? 1 : 0;
                status = rangeFailure(s, status, &primYMax, nullptr, &primClass, fallback);
                if (status != 0) {
                    freeInstPrimEntry(instance, entry);
                    releaseObject(&prim->header);
                    return status;
                }
            }
        }
        // The entry supplied the bound, so it goes back only after the projection has read it.
        freeInstPrimEntry(instance, entry);
        if (primClass == VIEW_INSIDE) prim->flags |= PRIM_INSIDE_VIEW;
        if (primClass == VIEW_OUTSIDE) {
            status = dropOrKeep(renderer, prim);
            if (status != 0) return status;
            continue;
        }
        YSortElement* element = nullptr;
        status = addINYSM(renderer, prim, &primYMax, primClass, &element);
        // Scheduling can succeed without making an element, so the marker waits for the first real
        // one. One marker serves the whole instance, as yMin covers all its primitives.
        if (status == 0 && element != nullptr && first) {
            first = false;
            status = addINYSMarker(renderer, instance, yMin);
        }
        if (status == 0 && element != nullptr && rayTracing(renderer) &&
            instance->rayNode != nullptr)
            status = addAABBoxPending(instance->rayNode, element, s, primYMax);
        releaseObject(&prim->header);
        if (status != 0) return status;
    }
    releaseIdleInstPools(instance);
    return 0;
}
