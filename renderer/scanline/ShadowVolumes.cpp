// Casters, volume instances and the per-instance pass of shadow volumes.
#include "renderer/scanline/ShadowVolumes.h"

#include <initializer_list>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolyList.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadowVolumeHooks.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/scanline/ScanLineRenderer.h"
#include "renderer/scanline/ShadowCaps.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/ZqShadows.h"
#include "renderer/system/ErrorReport.h"

namespace {

// Instance flag: its bound is projected without a matrix.
constexpr int32_t kInstIdentity = 0x1;

ScanRendererData* dataOf(const Renderer* renderer) {
    return static_cast<ScanRendererData*>(renderer->typeData);
}

// A terminate status passes through unreported. Any other failure is marked RENDER_ERROR, and what
// the error handler returns becomes the status, so callers must use the result and not the status
// they passed in.
ZvStatus reportRender(Renderer* renderer, ZvStatus status) {
    if (isTerminate(status)) return status;
    return errorHandler(status | RENDER_ERROR, renderer->globals.libContext, nullptr);
}

// addVolumeInstance sets PRIM_SHADOW_FACE on the faces it makes, which keeps volumes from casting
// volumes of their own.
bool castsNothing(const Prim* prim) {
    return (prim->flags & (PRIM_NO_SHADOW_VOLUME | PRIM_SHADOW_FACE)) != 0;
}

// Prepares a primitive for the frame when it is not yet; a polygon joins the
// casters, anything else expands through collectCaster.
ZvStatus gather(Renderer* renderer, Prim* prim) {
    if (castsNothing(prim)) return 0;
    if ((prim->flags & PRIM_PREPARED) == 0) {
        PrimXform xform;
        primXformOf(prim, &xform);
        const ZvStatus status = activatePrim(renderer, prim, &xform);
        if (status != 0) return reportRender(renderer, status);
    }
    if (prim->primClass->classId == PRIM_POLYGON) return addCaster(dataOf(renderer)->casters, prim);
    // Expansion hands its results to renderer->addPrim, so that is pointed at collectCaster, which
    // calls gather again for each primitive. In a nested expansion the saved operation is already
    // collectCaster, hence the save and restore instead of a fixed value.
    Skeleton* s = rendererSkeleton(renderer);
    Prim* saved = s->expanding;
    const AddPrimOp normal = renderer->addPrim;
    s->expanding = prim;
    renderer->addPrim = collectCaster;
    const ZvStatus status = prim->primClass->expand(renderer, prim);
    // Restored before the status is looked at, so a failed expansion does not leave the renderer
    // collecting casters.
    renderer->addPrim = normal;
    s->expanding = saved;
    return status != 0 ? reportRender(renderer, status) : 0;
}

bool anyLightCastsVolumes(const LightSet& lights) {
    for (int32_t i = 0; i < lights.count; ++i)
        if (shadowVolumeHooks().castsVolumes(lights, i)) return true;
    return false;
}

// The initializer runs for its side effect during static initialization; the constant itself is
// not read.
[[maybe_unused]] const bool kRegistered = [] {
    SpanShadingHooks hooks{};
    hooks.instShadows = instShadows;
    setSpanShadingHooks(hooks);
    return true;
}();

} // namespace

ZvStatus instShadows(Renderer* renderer, InstMarker* instance) {
    // The lights are asked first, so an instance without volume-casting lights costs no expansion
    // of its primitives.
    const LightSet lights = spanShadingHooks().lightSetOf(instance->lightList);
    if (!anyLightCastsVolumes(lights)) return 0;
    ScanRendererData* data = dataOf(renderer);
    CasterSet casters{};
    CasterSet* saved = data->casters;
    // gather finds the set through the renderer data. The set lives on this stack frame, so the
    // old pointer must be back before returning, after a failure too.
    data->casters = &casters;
    ZvStatus status = 0;
    for (InstPrimEntry* e = instance->prims; e != nullptr && status == 0; e = e->next)
        status = gather(renderer, e->prim);
    data->casters = saved;
    if (status == 0) status = buildShadowVolumes(renderer, instance, &casters);
    releaseCasters(&casters);
    return status;
}

ZvStatus collectCaster(Renderer* renderer, Prim* prim, const float* /*box*/) {
    // Held for the whole call, so the primitive outlives its own expansion even if no caster set
    // keeps it.
    takeObject(&prim->header);
    ZvStatus status = 0;
    if (!castsNothing(prim)) {
        Prim* parent = rendererSkeleton(renderer)->expanding;
        // A child without an instance takes its parent's, with a reference of its own; a child
        // that already has one keeps it.
        if (prim->instance == nullptr && parent != nullptr && parent->instance != nullptr) {
            prim->instance = parent->instance;
            takeObject(&prim->instance->header);
        }
        // Children of a prepared parent come in camera space, as the scan's
        // expansion takes them.
        if ((prim->flags & PRIM_EXPANDED) == 0) prim->flags |= PRIM_CAMERA_SPACE;
        // attachPrimToInst is handed no instance by this call, so it is passed through the
        // renderer and put back afterwards.
        InstMarker* previous = renderer->attachInstance;
        renderer->attachInstance = prim->instance;
        status = prim->primClass->forEachChild(renderer, prim, attachPrimToInst);
        renderer->attachInstance = previous;
        status = status != 0 ? reportRender(renderer, status) : gather(renderer, prim);
    }
    releaseObject(&prim->header);
    return status;
}

ZvStatus buildShadowVolumes(Renderer* renderer, InstMarker* instance, const CasterSet* casters) {
    if (casters->count == 0) return 0;
    float corners[8][3];
    shadowVolumeHooks().viewCorners(&renderer->camera, renderer->outputSpec, corners);
    const float h = shadowExtent(corners);
    VolumeFaces faces[VOLUME_FACE_KINDS];
    ZvStatus status = ZqShadows(renderer, instance, casters, renderer->camera.nearDist, h, faces);
    // The loop runs through all kinds even after a failure, because each entry's references must
    // be given back. It therefore reads every entry, and ZqShadows has to have set them all,
    // whatever status it returns.
    for (VolumeFaces& f : faces) {
        if (status == 0 && f.polygons != nullptr)
            status = addVolumeInstance(renderer, renderer->rootInstance, instance, f.polygons,
                                       f.descriptions, f.box);
        releaseVolumeFaces(&f);
    }
    return status;
}

ZvStatus addVolumeInstance(Renderer* renderer, InstMarker* root, InstMarker* instance,
                           PolyList* polygons, ProcList* descriptions, const float* box) {
    // Without a root there is no child list to hold the volume.
    if (root == nullptr) return FAILURE;
    InstMarker* volume = newInstMarker(renderer);
    if (volume == nullptr) return NO_MEMORY;
    takeObject(&volume->header); // the root's child list
    volume->surfaceList = descriptions;
    volume->lightDescs = instance->lightDescs;
    volume->lightList = instance->lightList;
    // The volume shares these lists with the caster instance and the faces, so it takes its own
    // references; the caller's release of the faces then leaves the descriptions alive.
    for (void* held :
         {static_cast<void*>(volume->surfaceList), static_cast<void*>(volume->lightDescs),
          static_cast<void*>(volume->lightList)})
        if (held != nullptr) takeObject(static_cast<ObjectHeader*>(held));
    volume->flags = kInstIdentity;
    volume->parent = root;
    // Pushed at the front, so the sibling links of the existing children stay unchanged. The
    // volume is linked before its polygons are added: if that fails, it stays in the root's list,
    // which holds its reference.
    volume->nextSibling = root->firstChild;
    root->firstChild = volume;

    Bound bound;
    boxToBound(box, &bound);
    const ZvStatus status = instAddPolyList(renderer, volume, polygons, &bound);
    if (status != 0) return status;
    // Set after the add, since the primitive exists only then.
    volume->prims->prim->flags |= PRIM_SHADOW_FACE;
    if ((root->flags & (INST_EMPTY | INST_UNBOUNDED)) == 0) instUnionBound(root, &bound);
    return 0;
}
