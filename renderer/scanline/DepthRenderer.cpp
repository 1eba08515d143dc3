// The depth renderer: construction, frame, finish.
#include "renderer/scanline/DepthRenderer.h"

#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/MapLightHooks.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/AppDrive.h"
#include "renderer/scanline/InstSchedule.h"
#include "renderer/scanline/ScanLineRenderer.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

// Samples of the shading context and the arrays it starts with.
constexpr int32_t kShadeSamples = 32;
constexpr int32_t kShadeLayout = 0x401000;

DepthRendererData* dataOf(const Renderer* r) {
    return static_cast<DepthRendererData*>(r->typeData);
}

// Takes the pointer by reference and clears it, so the same list can't be released a second time
// through that field.
void dropList(RTLL*& list) {
    releaseObject(reinterpret_cast<ObjectHeader*>(list));
    list = nullptr;
}

// Every instance's composed matrix kept as its world matrix: the renderer's
// own view matrix is the identity.
ZvStatus keepWorldMatrix(Renderer*, InstMarker* instance, void*) {
    std::memcpy(instance->localMatrix, instance->matrix, sizeof instance->localMatrix);
    return 0;
}

// The lights below the root that make maps of their own instance's subtree.
ZvStatus ownMapLights(Renderer* renderer, InstMarker* instance, void*) {
    // The root's list is the one it shares with the renderer, set by globalMapLights just before
    // this traversal; replacing it here would undo that.
    if (instance == renderer->rootInstance) return 0;
    RTLL* list = nullptr;
    const ZvStatus status = mapLightHooks().mapLights(renderer, instance, 0, &list);
    if (status != 0) return status;
    // The old list goes only once the query has succeeded, so a failed query leaves the instance
    // with the list it had.
    dropList(instance->lightList);
    instance->lightList = list;
    return 0;
}

// Puts one list in two places, the renderer's globalLights and the root's lightList, so that
// mapPass finds the renderer-wide lights when it reaches the root.
ZvStatus globalMapLights(Renderer* renderer) {
    InstMarker* root = renderer->rootInstance;
    RTLL* list = nullptr;
    const ZvStatus status = mapLightHooks().mapLights(renderer, root, 1, &list);
    if (status != 0) return status;
    dropList(renderer->globalLights);
    dropList(root->lightList);
    renderer->globalLights = list;
    // The query's own reference goes to globalLights. The root needs a second one, because
    // dropList later releases each field separately.
    if (list != nullptr) takeObject(reinterpret_cast<ObjectHeader*>(list));
    root->lightList = list;
    return 0;
}

// Adapts renderMapView to the callback mapViews expects: user is the instance mapPass handed over,
// whose subtree the view scans.
ZvStatus renderView(Renderer* renderer, void* user, const MapViewRequest& view) {
    return renderMapView(renderer, static_cast<InstMarker*>(user), view);
}

// The maps of the lights of one instance's list.
ZvStatus mapPass(Renderer* renderer, InstMarker* instance, void*) {
    if (instance->lightList == nullptr) return 0;
    return mapLightHooks().mapViews(renderer, instance->lightList, renderView, instance);
}

} // namespace

// Until typeData is set, each failure undoes the earlier steps by hand; after that depthFinish
// takes the whole renderer apart. The caller's pointer stays null unless every step succeeds.
ZvStatus createDepthRenderer(LibContext* context, int32_t /*type*/, Renderer** renderer,
                             void* appObject, OutputSpec* outSpec, Camera* camera,
                             TableCache* callerCache, const char* options) {
    *renderer = nullptr;
    int32_t flags = 0;
    if (options != nullptr && options[0] != '\0') {
        const ParamDesc table[] = {{"flags", &flags, PT_INT, 1}, {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(table, options);
        if (status != 0) return status | RENDER_ERROR;
    }
    ObjectHeader* record = newObject(sizeof(Renderer));
    if (record == nullptr) return RENDER_ERROR | NO_MEMORY;
    auto* r = reinterpret_cast<Renderer*>(record);
    ZvStatus status = initRenderSupp(context, r, callerCache);
    if (status != 0) {
        freeBytes(r);
        return status | RENDER_ERROR;
    }
    auto* data = static_cast<DepthRendererData*>(allocBytes(sizeof(DepthRendererData)));
    if (data == nullptr) {
        freeRenderSupp(r);
        freeBytes(r);
        return RENDER_ERROR | NO_MEMORY;
    }
    *data = DepthRendererData{};
    r->typeData = data;
    r->header.destroy = depthFinish;
    r->render = depthRender;
    installAppDrive(r);
    r->outputSpec = outSpec;
    r->appObject = appObject;
    // Only the low 16 bits of the option are kept: 0x10100 becomes 0x100, which is
    // DEPTH_FLAG_NO_SCAN.
    r->flags = static_cast<int16_t>(flags);
    // The camera is embedded in the renderer and has an object header of its own. The structure
    // copy would overwrite it with the caller's, so it is saved and put back.
    const ObjectHeader header = r->camera.header;
    r->camera = *camera;
    r->camera.header = header;
    r->globalLights = nullptr;
    r->shdrContext = newShdrContext(kShadeSamples);
    if (r->shdrContext == nullptr) {
        depthFinish(record);
        return RENDER_ERROR | NO_MEMORY;
    }
    status = sizeShdrContext(r->shdrContext, kShadeLayout, 3);
    if (status != 0) {
        depthFinish(record);
        return status | RENDER_ERROR;
    }
    // The shading context now points into the renderer's memory, so it has to be freed before the
    // renderer is.
    r->shdrContext->renderGlobals = &r->globals;
    // keepWorldMatrix depends on this identity: with any other view matrix the composed matrices
    // would not be world matrices.
    matIdentity(r->viewMatrix);
    matIdentity(r->normalMatrix);
    *renderer = r;
    return 0;
}

// Takes the scene in, collects the map lights, then renders their views; each step runs only if
// the earlier ones succeeded. A failure returns with the scene still held, and depthFinish
// releases it.
ZvStatus depthRender(Renderer* renderer, void* /*argument*/) {
    ZvStatus status = walkAppScene(renderer);
    if (status != 0) return status;
    InstMarker* root = renderer->rootInstance;
    if (root == nullptr) return 0;
    status = propagateBounds(renderer);
    if (status == 0) status = ourTraverse(renderer, root, keepWorldMatrix, nullptr);
    if (status == 0) status = globalMapLights(renderer);
    if (status == 0) status = ourTraverse(renderer, root, ownMapLights, nullptr);
    // The root comes last, with the renderer-wide lights.
    if (status == 0) status = appTraverse(renderer, root, mapPass, nullptr);
    if (status != 0) return status;
    return releaseRendererScene(renderer);
}

// Carries on through every step whatever fails and reports the first failure, so an error in
// storing a map doesn't keep the rest from being freed.
ZvStatus depthFinish(ObjectHeader* record) {
    auto* r = reinterpret_cast<Renderer*>(record);
    ZvStatus failure = releaseRendererScene(r);
    DepthRendererData* data = dataOf(r);
    if (data != nullptr) {
        Skeleton* s = data->skeleton;
        // A skeleton is still here only when a view did not run to its end. Its map is stored
        // before texels is released below, since storing reads that table and then clears the
        // lines drawn.
        if (s != nullptr) {
            const ZvStatus stored = storeDepthMap(r, s);
            if (failure == 0) failure = stored;
            releaseObject(&s->header);
            data->skeleton = nullptr;
        }
        if (data->texels != nullptr) releaseTable(data->texels);
        freeBytes(data);
        r->typeData = nullptr;
    }
    // This comes after the store above, which may itself create the frame cache and add a map to
    // it.
    if (r->callerCache != nullptr && r->frameCache != nullptr) {
        const ZvStatus merged = mergeTableCache(r->frameCache, r->callerCache);
        if (failure == 0) failure = merged;
    }
    freeShdrContext(r->shdrContext);
    r->shdrContext = nullptr;
    const ZvStatus freed = freeRenderSupp(r);
    if (failure == 0) failure = freed;
    freeBytes(r);
    return failure != 0 ? failure | RENDER_ERROR : 0;
}

namespace {

// Initialising this constant runs the lambda, which is what registers the constructor; the value
// itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
    setRendererConstructor(RENDERER_DEPTH, createDepthRenderer);
    return true;
}();

} // namespace
