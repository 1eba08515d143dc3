// Deferred primitives: scheduling, expansion when the scan reaches them, the
// ray-trace-only path and instance end markers.
#include "renderer/scanline/Deferred.h"

#include "renderer/core/Bound.h"
#include "renderer/core/BoxNode.h"
#include "renderer/core/FastMath.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/ViewBox.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"

namespace {

ZvStatus report(const Skeleton* s, ZvStatus status) {
    return errorHandler(status, s->libContext, nullptr);
}

// A failure of a primitive's own work: TERMINATE passes, the rest is asked.
ZvStatus reportPrim(const Skeleton* s, ZvStatus status) {
    if (status == 0 || isTerminate(status)) return status;
    return report(s, status | RENDER_ERROR);
}

bool rayTracing(const Renderer* r) {
    return (r->flags & RENDERER_FLAG_RAY_TRACE) != 0;
}

bool routing(const Renderer* r) {
    return rayTracing(r) && (r->flags & RENDERER_FLAG_ROUTING) != 0;
}

// A primitive nobody keeps: taken and given back, so one without holders goes.
void dropPrim(Prim* prim) {
    takeObject(&prim->header);
    releaseObject(&prim->header);
}

int32_t fixOf(float y) {
    int32_t v = 0;
    floatToFix(&y, &v, 1);
    return v;
}

Prim* nodeOf(const Prim* prim) {
    return prim->instance != nullptr ? prim->instance->rayNode : nullptr;
}

// Adds the primitive to its instance's ray-trace node.
ZvStatus addToNode(Renderer* renderer, Prim* prim) {
    Prim* node = nodeOf(prim);
    if (node == nullptr) return 0;
    return node->primClass->addChild(renderer, node, prim);
}

// A primitive's own links, held without references.
ZvStatus setLinks(Renderer* renderer, Prim* prim) {
    if (needsHitOwner(renderer, prim)) prim->linkB = &prim->header;
    if (needsTreeLink(renderer, prim)) {
        prim->linkA = prim;
        return addToNode(renderer, prim);
    }
    return 0;
}

ZvStatus prepareOnce(Renderer* renderer, Prim* prim) {
    if ((prim->flags & PRIM_PREPARED) != 0) return 0;
    PrimXform xform;
    primXformOf(prim, &xform);
    return activatePrim(renderer, prim, &xform);
}

// The primitive-id rule of the add-primitive operation.
void takeId(Skeleton* s, Prim* prim) {
    if ((prim->flags & PRIM_REVERSED) != 0)
        prim->primId = s->lastPrimId;
    else
        s->lastPrimId = prim->primId;
}

// A mesh's triangle names the mesh's surface in the mesh's instance, so the
// procedure and needs that the mesh resolved for this frame are the ones the
// triangle would resolve for itself: it takes them (with a reference) rather
// than looking them up again. Not when the mesh fell back to the error
// procedure or the atmosphere is failing, where a lookup of the triangle's
// own would report again.
void shareMeshShader(const Renderer* renderer, const Prim* mesh, Prim* child) {
    if (mesh->primClass->classId != PRIM_TRIMESH || child->primClass->classId != PRIM_POLYGON)
        return;
    if (mesh->shader == nullptr || mesh->shader == renderer->errorProc ||
        child->shader != nullptr || child->instance != mesh->instance)
        return;
    if (static_cast<const PolyData*>(child->data)->attribute !=
        static_cast<const MeshData*>(mesh->data)->attribute)
        return;
    if (renderer->atmosphereList != nullptr &&
        (renderer->atmosphereProc == nullptr ||
         shadingHooks().procFailed(renderer->atmosphereProc)))
        return;
    takeObject(reinterpret_cast<ObjectHeader*>(mesh->shader));
    child->shader = mesh->shader;
    child->needs = mesh->needs;
}

// A child takes the instance and the links of the primitive it came from.
void inherit(Renderer* renderer, Prim* parent, Prim* child) {
    if (child->instance == nullptr && parent->instance != nullptr) {
        child->instance = parent->instance;
        takeObject(&child->instance->header);
    }
    if (child->linkA == nullptr && parent->linkA != nullptr) {
        const bool gridParent = (parent->flags & PRIM_IS_GRID) != 0;
        const bool uncounted = (parent->linkA == parent && gridParent) ||
                               (gridParent && (parent->flags & PRIM_LINK_A_UNCOUNTED) != 0);
        child->linkA = parent->linkA;
        if (uncounted)
            child->flags |= PRIM_LINK_A_UNCOUNTED;
        else
            takeObject(&child->linkA->header);
    }
    if (child->linkB == nullptr && parent->linkB != nullptr) {
        child->linkB = parent->linkB;
        takeObject(child->linkB);
    }
    renderer->attachInstance = child->instance;
    child->primClass->forEachChild(renderer, child, attachPrimToInst);
    renderer->attachInstance = nullptr;
    shareMeshShader(renderer, parent, child);
}

// Whether a triangle of the mesh wholly outside the view would be dropped on
// arrival with nothing else done: its instance (the mesh's, which it
// inherits) is not known to lie inside, so the scheduler classifies it from
// the mesh's screen vertices; it has no ray-trace node to go to instead; and
// the polygon's screen extents are the built-in ones the screen vertices
// answer for. Its links, its shared surface and its references go with it.
bool dropsUnseen(const Prim* mesh) {
    const InstMarker* instance = mesh->instance;
    if (instance != nullptr && (instance->flags & INST_INSIDE_VIEW) != 0) return false;
    if (nodeOf(mesh) != nullptr) return false;
    const PrimClass* polygon = findPrimClass(mesh->primClass->libContext, PRIM_POLYGON);
    return polygon != nullptr && polygon->yMax == polyYMax && polygon->yMaxView == polyYMaxView;
}

// Prepares, links and expands a primitive with the add-primitive operation
// replaced; failures are reported and a forgiven one drops the primitive.
ZvStatus expandWith(Renderer* renderer, Prim* prim, AddPrimOp add) {
    Skeleton* s = rendererSkeleton(renderer);
    ZvStatus status = prepareOnce(renderer, prim);
    if (status == 0) status = setLinks(renderer, prim);
    if (status != 0) return reportPrim(s, status);
    Prim* saved = s->expanding;
    const AddPrimOp normal = renderer->addPrim;
    // A mesh whose triangles are scheduled readies its projected vertices
    // for this view once, before the first triangle comes.
    const bool screened = add == addExpandedPrim && prim->primClass->classId == PRIM_TRIMESH &&
                          renderer->globals.viewBox != nullptr;
    if (screened) {
        ViewBox narrowed;
        cropViewBox(renderer, s, &narrowed);
        meshReadyScreen(prim, renderer->globals.viewBox, &narrowed,
                        dropsUnseen(prim) ? &s->lastPrimId : nullptr);
    }
    s->expanding = prim;
    renderer->addPrim = add;
    status = prim->primClass->expand(renderer, prim);
    renderer->addPrim = normal;
    s->expanding = saved;
    if (screened) meshLeaveScreen(prim);
    return reportPrim(s, status);
}

ZvStatus rtAddChild(Renderer* renderer, Prim* child, const float* /*box*/) {
    Skeleton* s = rendererSkeleton(renderer);
    takeObject(&child->header);
    if ((child->flags & PRIM_EXPANDED) == 0) child->flags |= PRIM_CAMERA_SPACE;
    takeId(s, child);
    if (s->expanding != nullptr) inherit(renderer, s->expanding, child);
    ZvStatus status = setLinks(renderer, child);
    int32_t scheduled = 0;
    if (status == 0) status = rtOnly(renderer, child, &scheduled);
    releaseObject(&child->header);
    return status;
}

YSortElement* newElement(Skeleton* s, ReachedProc reached, ReleaseProc release, void* payload) {
    auto* element = static_cast<YSortElement*>(getBlock(s->elementPool));
    if (element == nullptr) return nullptr;
    element->next = nullptr;
    element->previous = nullptr;
    element->reached = reached;
    element->release = release;
    element->payload = payload;
    return element;
}

} // namespace

// Tests.
bool scanRenderable(const Renderer* renderer, const Prim* prim) {
    const PrimClass* c = prim->primClass;
    if (c->scanRender == nullptr) return false;
    return !rayTracing(renderer) || c->intersect != nullptr;
}

bool needsTreeLink(const Renderer* renderer, const Prim* prim) {
    return routing(renderer) && prim->linkA == nullptr && prim->primClass->intersect != nullptr;
}

bool needsHitOwner(const Renderer* renderer, const Prim* prim) {
    return routing(renderer) && prim->linkB == nullptr && prim->primClass->intersect != nullptr &&
           (prim->flags & PRIM_IS_GRID) == 0;
}

void cropViewBox(const Renderer* renderer, const Skeleton* s, ViewBox* out) {
    *out = *renderer->globals.viewBox;
    const OutputSpec* outSpec = renderer->outputSpec;
    if (outSpec == nullptr || (outSpec->outputFlags & OUTPUT_CROP) == 0) return;
    const float h = static_cast<float>(s->output->height);
    out->lo[0] = static_cast<float>(renderer->cropLeft);
    out->hi[0] = static_cast<float>(renderer->cropLeft + renderer->cropWidth);
    out->lo[1] = h - static_cast<float>(renderer->cropHeight + renderer->cropTop);
    out->hi[1] = h - static_cast<float>(renderer->cropTop);
}

// Release procedures.
void releasePrimElement(Skeleton*, void* prim) {
    releaseObject(&static_cast<Prim*>(prim)->header);
}

void releaseInstanceElement(Skeleton*, void* instance) {
    releaseObject(&static_cast<InstMarker*>(instance)->header);
}

// Scheduling.
ZvStatus setRayLinks(Renderer* renderer, Prim* prim) {
    return setLinks(renderer, prim);
}

ZvStatus addINYSM(Renderer* renderer, Prim* prim, float* y, int32_t viewClass,
                  YSortElement** element) {
    *element = nullptr;
    if (viewClass == -1) return 0;
    Skeleton* s = rendererSkeleton(renderer);
    YSortElement* e = newElement(s, inysm2ppysm, releasePrimElement, prim);
    if (e == nullptr) return report(s, RENDER_ERROR | NO_YSORT_ELEMENTS);
    takeObject(&prim->header);
    const auto height = static_cast<float>(s->output->height);
    if (*y > height) *y = height;
    const ZvStatus status = addToYSortList(s->ySort, e, fixOf(*y));
    if (status != 0) {
        putBlock(s->elementPool, e);
        releaseObject(&prim->header);
        return status;
    }
    *element = e;
    return 0;
}

ZvStatus addINYSMarker(Renderer* renderer, InstMarker* instance, float yMin) {
    const float y = yMin - 1.0f;
    if (!(y >= 0.0f)) return 0;
    Skeleton* s = rendererSkeleton(renderer);
    YSortElement* e = newElement(s, INYSMarker, releaseInstanceElement, instance);
    if (e == nullptr) return report(s, RENDER_ERROR | NO_YSORT_ELEMENTS);
    takeObject(&instance->header);
    const ZvStatus status = addToYSortList(s->ySort, e, fixOf(y));
    if (status != 0) {
        putBlock(s->elementPool, e);
        releaseObject(&instance->header);
    }
    return status;
}

namespace {

// The mesh whose expansion is handing the primitive over, when the mesh's
// projected vertices answer for the primitive's screen extents: a polygon
// of the built-in operations in camera space (an identity transform).
Prim* handingMesh(const Skeleton* s, const Prim* prim) {
    Prim* parent = s->expanding;
    if (parent == nullptr || parent->primClass->classId != PRIM_TRIMESH) return nullptr;
    if ((prim->flags & PRIM_CAMERA_SPACE) == 0) return nullptr;
    const PrimClass* c = prim->primClass;
    return c->yMax == polyYMax && c->yMaxView == polyYMaxView ? parent : nullptr;
}

// The y maximum and view class of a primitive by its class, or by the mesh
// handing it over.
ZvStatus screenExtent(Renderer* renderer, Skeleton* s, Prim* prim, Prim* mesh, float* y,
                      int32_t* viewClass) {
    const InstMarker* instance = prim->instance;
    const bool inside = instance != nullptr && (instance->flags & INST_INSIDE_VIEW) != 0;
    if (inside) *viewClass = 1;
    if (mesh != nullptr && meshHandedYMax(mesh, !inside, y, viewClass)) return 0;
    PrimXform xform;
    primXformOf(prim, &xform);
    if (inside) return prim->primClass->yMax(prim, renderer->globals.viewBox, xform.pointMatrix, y);
    ViewBox narrowed;
    cropViewBox(renderer, s, &narrowed);
    return prim->primClass->yMaxView(renderer, prim, &narrowed, xform.pointMatrix, y, viewClass);
}

} // namespace

ZvStatus schedulePrim(Renderer* renderer, Prim* prim, float* y, YSortElement** element) {
    *element = nullptr;
    Skeleton* s = rendererSkeleton(renderer);
    const InstMarker* instance = prim->instance;
    int32_t viewClass = 0;
    ZvStatus status = screenExtent(renderer, s, prim, handingMesh(s, prim), y, &viewClass);
    if (status != 0) {
        const ZvStatus answer = isTerminate(status) ? status : report(s, status | RENDER_ERROR);
        if (answer != 0) {
            dropPrim(prim);
            return TERMINATE;
        }
        viewClass = instance != nullptr && (instance->flags & INST_INSIDE_VIEW) != 0 ? 1 : 0;
        *y = static_cast<float>(s->output->height);
    }
    if (viewClass == -1) {
        if (nodeOf(prim) != nullptr) {
            int32_t scheduled = 0;
            return rtOnly(renderer, prim, &scheduled);
        }
        dropPrim(prim);
        return 0;
    }
    YSortElement* e = newElement(s, scanRenderable(renderer, prim) ? scanPrim : expandPrim,
                                 releasePrimElement, prim);
    if (e == nullptr) return NO_YSORT_ELEMENTS;
    takeObject(&prim->header);
    const auto limit = static_cast<float>(s->line + 1);
    if (*y > limit) *y = limit;
    status = addToYSortList(s->ySort, e, fixOf(*y));
    if (status != 0) {
        putBlock(s->elementPool, e);
        releaseObject(&prim->header);
        return status;
    }
    *element = e;
    return 0;
}

ZvStatus addExpandedPrim(Renderer* renderer, Prim* child, const float* box) {
    Skeleton* s = rendererSkeleton(renderer);
    Prim* parent = s->expanding;
    takeObject(&child->header);
    ZvStatus status = 0;
    if (renderer->type == RENDERER_DEPTH && (child->flags & PRIM_NO_DEPTH_MAP) != 0) {
        releaseObject(&child->header);
        return 0;
    }
    if ((child->flags & PRIM_EXPANDED) == 0) child->flags |= PRIM_CAMERA_SPACE;
    takeId(s, child);
    if (parent != nullptr) inherit(renderer, parent, child);

    int32_t viewClass = 0;
    float y = static_cast<float>(s->output->height);
    if (parent != nullptr && (parent->flags & PRIM_INSIDE_VIEW) != 0) {
        viewClass = 1;
        child->flags |= PRIM_INSIDE_VIEW;
    } else if (box != nullptr) {
        Bound bound;
        boxToBound(box, &bound);
        ViewBox narrowed;
        cropViewBox(renderer, s, &narrowed);
        PrimXform xform;
        primXformOf(child, &xform);
        status =
            boxYMaxView(&narrowed, s->output->height, xform.pointMatrix, &bound, &y, &viewClass);
        if (status != 0) {
            status = isTerminate(status) ? status : report(s, status | RENDER_ERROR);
            if (status != 0) {
                releaseObject(&child->header);
                return status;
            }
            viewClass = 0;
            y = static_cast<float>(s->output->height);
        }
    }
    status = setLinks(renderer, child);
    if (status == 0 && viewClass == -1) {
        if (nodeOf(child) != nullptr) {
            int32_t scheduled = 0;
            status = rtOnly(renderer, child, &scheduled);
        }
    } else if (status == 0) {
        YSortElement* element = nullptr;
        status = schedulePrim(renderer, child, &y, &element);
        if (status == 0 && element != nullptr && rayTracing(renderer) && !routing(renderer) &&
            scanRenderable(renderer, child))
            status = addToNode(renderer, child);
    }
    releaseObject(&child->header);
    return status;
}

// Reached procedures.
ZvStatus inysm2ppysm(Renderer* renderer, void* payload) {
    auto* prim = static_cast<Prim*>(payload);
    // Reached now: its box node no longer waits for it.
    if (Prim* node = nodeOf(prim); node != nullptr && rayTracing(renderer))
        removeAABBoxPending(node, prim);
    ZvStatus status = 0;
    if (scanRenderable(renderer, prim)) {
        if (nodeOf(prim) != nullptr) {
            if (routing(renderer)) {
                prim->linkA = prim;
                prim->linkB = &prim->header;
            }
            status = addToNode(renderer, prim);
        }
        if (status == 0) {
            float y = 0.0f;
            YSortElement* element = nullptr;
            status = schedulePrim(renderer, prim, &y, &element);
        }
    } else {
        status = expandWith(renderer, prim, addExpandedPrim);
    }
    releaseObject(&prim->header);
    return status;
}

ZvStatus scanPrim(Renderer* renderer, void* payload) {
    auto* prim = static_cast<Prim*>(payload);
    Skeleton* s = rendererSkeleton(renderer);
    ZvStatus status = prepareOnce(renderer, prim);
    if (status == 0) status = prim->primClass->scanRender(renderer, prim, nullptr);
    status = reportPrim(s, status);
    releaseObject(&prim->header);
    return status;
}

ZvStatus expandPrim(Renderer* renderer, void* payload) {
    auto* prim = static_cast<Prim*>(payload);
    const ZvStatus status = expandWith(renderer, prim, addExpandedPrim);
    releaseObject(&prim->header);
    return status;
}

ZvStatus rtOnly(Renderer* renderer, Prim* prim, int32_t* scheduled) {
    *scheduled = 1;
    if (routing(renderer) && prim->linkA != nullptr) {
        *scheduled = 0;
        return 0;
    }
    if (!routing(renderer) && scanRenderable(renderer, prim)) return addToNode(renderer, prim);
    Skeleton* s = rendererSkeleton(renderer);
    YSortElement* e = newElement(s, rtExpand, releasePrimElement, prim);
    if (e == nullptr) return NO_YSORT_ELEMENTS;
    takeObject(&prim->header);
    e->next = s->pending;
    if (s->pending != nullptr) s->pending->previous = e;
    s->pending = e;
    ++s->pendingCount;
    return 0;
}

ZvStatus rtExpand(Renderer* renderer, void* payload) {
    auto* prim = static_cast<Prim*>(payload);
    Skeleton* s = rendererSkeleton(renderer);
    for (YSortElement* e = s->pending; e != nullptr; e = e->next) {
        if (e->payload != prim) continue;
        if (e->previous != nullptr)
            e->previous->next = e->next;
        else
            s->pending = e->next;
        if (e->next != nullptr) e->next->previous = e->previous;
        --s->pendingCount;
        putBlock(s->elementPool, e);
        break;
    }
    const ZvStatus status = expandWith(renderer, prim, rtAddChild);
    releaseObject(&prim->header);
    return status;
}

ZvStatus INYSMarker(Renderer* renderer, void* payload) {
    auto* instance = static_cast<InstMarker*>(payload);
    const bool held = instance->header.refCount > 1;
    releaseObject(&instance->header);
    if (held) killINYSM(renderer, instance);
    return 0;
}

ZvStatus killINYSM(Renderer* renderer, InstMarker* instance) {
    // Killed already with an ancestor: the tree holds it no more.
    if ((instance->flags & INST_KILLED) != 0) return 0;
    InstMarker* parent = instance->parent;
    InstMarker** link = nullptr;
    if (parent != nullptr) {
        link = &parent->firstChild;
        while (*link != nullptr && *link != instance)
            link = &(*link)->nextSibling;
        if (*link == nullptr) return 1;
    } else if (renderer->rootInstance != instance) {
        return 1;
    }
    instance->flags |= INST_KILLED;
    for (InstMarker* child = instance->firstChild; child != nullptr;) {
        InstMarker* next = child->nextSibling;
        killINYSM(renderer, child);
        child = next;
    }
    // The children unlinked themselves, so the link to this one still holds.
    if (link != nullptr)
        *link = instance->nextSibling;
    else
        renderer->rootInstance = nullptr;
    instance->parent = nullptr;
    instance->firstChild = nullptr;
    instance->nextSibling = nullptr;
    releaseObject(&instance->header);
    return 0;
}
