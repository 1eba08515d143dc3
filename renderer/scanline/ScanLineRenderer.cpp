// The scanline renderer: construction, frame and finish.
#include "renderer/scanline/ScanLineRenderer.h"

#include <cstring>

#include "renderer/core/Bound.h"
#include "renderer/core/Camera.h"
#include "renderer/core/ClipInfo.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/AAAState.h"
#include "renderer/scanline/AppDrive.h"
#include "renderer/scanline/Deferred.h"
#include "renderer/scanline/DrawSpans.h"
#include "renderer/scanline/InstSchedule.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Samples of the renderer's shading context and the arrays it starts with
// (positions, colour pairs, eye rays, hit records).
constexpr int32_t kShadeSamples = 32;
constexpr int32_t kShadeLayout = 0x1C01000;

// Degrees to radians times the diagonal factor of the map filter.
constexpr double kDiagonal = 2.828;
constexpr double kPi = 3.141592653589793;
constexpr double kPerDegree = 0.005555555555555556;
constexpr double kOrthographicScale = 23166.976;

// Returns whatever typeData holds, with no check of the renderer's type, so it fits only renderers
// built by createScanLineRenderer.
ScanRendererData* dataOf(const Renderer* r) {
    return static_cast<ScanRendererData*>(r->typeData);
}

// The cast relies on the record starting with its ObjectHeader. Clearing the caller's pointer
// keeps a later frame or the finish from giving back the same reference twice.
template <typename T> void dropRecord(T*& record) {
    releaseObject(reinterpret_cast<ObjectHeader*>(record));
    record = nullptr;
}

// One instance's render-time light list.
ZvStatus instLights(Renderer* renderer, InstMarker* instance, void*) {
    return shadingHooks().setupInstRTLL(renderer, instance);
}

ZvStatus instShadowVolumes(Renderer* renderer, InstMarker* instance, void*) {
    return spanShadingHooks().instShadows(renderer, instance);
}

} // namespace

// The application's scene, when it offers one. The walk over application
// nodes is dormant in this system: its callbacks answer "no scene".
ZvStatus walkAppScene(Renderer* renderer) {
    // A host without the callback is the ordinary case: 0 lets scanLineRender go on with the
    // instance tree.
    if (renderer->sceneRoot == nullptr) return 0;
    void* root = nullptr;
    const int32_t answer = renderer->sceneRoot(renderer->appObject, nullptr, &root);
    // Only ZV_ABORT from the host stops the frame here. Any other nonzero answer means that no
    // scene is offered and counts as success.
    if (answer == ZV_ABORT) return ZV_ABORT;
    if (answer != 0) return 0;
    if (renderer->sceneNodeBound != nullptr) {
        float box[6];
        // The box is filled but not read. The call matters for its answer alone, and an abort here
        // becomes TERMINATE, where an abort from sceneRoot is passed on as it is.
        const int32_t bound = renderer->sceneNodeBound(renderer->appObject, root, box);
        if (bound == ZV_ABORT) return TERMINATE;
    }
    return STUBBED_OUT;
}

// Options.
ZvStatus parseScanLineOptions(const char* text, ScanLineOptions* o) {
    *o = ScanLineOptions{};
    // The defaults are already in place, so a null or empty text is valid and leaves every option
    // at its default.
    if (text == nullptr || text[0] == '\0') return 0;
    // Each row points straight at a field of the caller's options, so a parsed value overwrites
    // its default in place. An option that the text leaves out keeps its default, and the null row
    // ends the table.
    const ParamDesc table[] = {
        {"flags", &o->flags, PT_INT, 1},
        {"rayTreeDepth", &o->rayTreeDepth, PT_INT, 1},
        {"rayTracePruningThreshold", &o->pruningThreshold, PT_FLOAT, 1},
        {"rayTraceMapFilterScale", &o->mapFilterScale, PT_FLOAT, 1},
        {"rayTraceInterReflectScale", &o->interReflect, PT_FLOAT, 1},
        {"rayTraceInterRefractScale", &o->interRefract, PT_FLOAT, 1},
        {"rayTraceIntraReflectScale", &o->intraReflect, PT_FLOAT, 1},
        {"rayTraceIntraRefractScale", &o->intraRefract, PT_FLOAT, 1},
        {"rayTraceInterShadowScale", &o->interShadow, PT_FLOAT, 1},
        {"rayTraceIntraShadowScale", &o->intraShadow, PT_FLOAT, 1},
        {"aaaContrastTolerance", &o->contrastTolerance, PT_FLOAT, 1},
        {nullptr, nullptr, 0, 0},
    };
    return parseOptions(table, text);
}

// Narrowing to 16 bits drops any higher option bits. Option flags of 0x20 without the ray-trace
// bit come out as 0, after which mapFilterScaleOf returns 0.
int16_t scanLineFlags(int32_t optionFlags) {
    auto flags = static_cast<int16_t>(optionFlags);
    if ((flags & RENDERER_FLAG_RAY_TRACE) != 0)
        flags = static_cast<int16_t>(flags | RENDERER_FLAG_ROUTING);
    else
        flags = static_cast<int16_t>(flags & ~SCAN_FLAG_MAP_FILTER);
    return flags;
}

// In perspective this is the angle of one pixel along the shorter side, in radians, times the
// diagonal factor. With option scale 1, a field of view of 45 and a 640 by 512 image, it is 45 /
// 512 * 2.828 * pi / 180, about 0.00434.
float mapFilterScaleOf(int16_t flags, float optionScale, const Camera* camera, int32_t width,
                       int32_t height) {
    if ((flags & SCAN_FLAG_MAP_FILTER) == 0) return 0.0f;
    const int32_t side = width < height ? width : height;
    // Guards the divisions below against an empty image.
    if (side <= 0) return 0.0f;
    if (camera->type == CAMERA_PERSPECTIVE)
        return static_cast<float>(optionScale * camera->fov / side * kDiagonal * kPi * kPerDegree);
    // An orthographic camera has no field of view to use, so the scale depends on the image side
    // alone: option scale 1 and side 512 give 45.248.
    return static_cast<float>(optionScale / side * kOrthographicScale);
}

// Construction.
ZvStatus createScanLineRenderer(LibContext* context, int32_t /*type*/, Renderer** renderer,
                                void* appObject, OutputSpec* outSpec, Camera* camera,
                                TableCache* callerCache, const char* options) {
    *renderer = nullptr;
    ScanLineOptions o;
    ZvStatus status = parseScanLineOptions(options, &o);
    // Nothing is allocated yet, so the returns down to the first allocation need no clean-up, and
    // the caller's pointer is already null.
    if (status != 0) return status | RENDER_ERROR;
    int16_t flags = static_cast<int16_t>(o.flags);
    // This writes into the caller's spec, and it has to come before the range check: without ray
    // tracing a value of 7 becomes 1 and passes, with ray tracing it is refused.
    if ((flags & RENDERER_FLAG_RAY_TRACE) == 0) outSpec->edgeSubsamples = 1;
    if (outSpec->edgeSubsamples < 1 || outSpec->edgeSubsamples > 3)
        return RENDER_ERROR | INVALID_RAY_TRACE_FILTER_TYPE;
    if (outSpec->outputMode < 1 || outSpec->outputMode > 8)
        return RENDER_ERROR | INVALID_FILTER_TYPE;
    flags = scanLineFlags(flags);

    ObjectHeader* record = newObject(sizeof(Renderer));
    if (record == nullptr) return RENDER_ERROR | NO_MEMORY;
    auto* r = reinterpret_cast<Renderer*>(record);
    status = initRenderSupp(context, r, callerCache);
    // Until the type data and destroy operation are installed, each failure undoes by hand just
    // what has succeeded. Here that is the bare record; after the next allocation fails it is the
    // support state as well.
    if (status != 0) {
        freeBytes(r);
        return status | RENDER_ERROR;
    }
    auto* data = static_cast<ScanRendererData*>(allocBytes(sizeof(ScanRendererData)));
    if (data == nullptr) {
        freeRenderSupp(r);
        freeBytes(r);
        return RENDER_ERROR | NO_MEMORY;
    }
    *data = ScanRendererData{};
    r->typeData = data;
    r->header.destroy = finishScanLineRenderer;
    r->render = scanLineRender;
    installAppDrive(r);
    // The renderer keeps the pointer and makes no copy, so the caller's spec has to outlive its
    // use by the renderer.
    r->outputSpec = outSpec;
    r->appObject = appObject;
    r->flags = flags;
    // Must be null before anything below can fail, because the finish hands this field to
    // freeShdrContext.
    r->shdrContext = nullptr;

    const bool rayTrace = (flags & RENDERER_FLAG_RAY_TRACE) != 0;
    // Inter values first, then intra, each as reflect, refract, shadow. This is not the order of
    // the option table. Without ray tracing all six are 1.
    const float scales[6] = {o.interReflect, o.interRefract, o.interShadow,
                             o.intraReflect, o.intraRefract, o.intraShadow};
    for (int i = 0; i < 6; ++i)
        r->rayTraceScales[i] = rayTrace ? scales[i] : 1.0f;
    r->mapFilterScale =
        mapFilterScaleOf(flags, o.mapFilterScale, camera, outSpec->width, outSpec->height);
    r->rayTreeDepth = o.rayTreeDepth;
    r->pruningThreshold = o.pruningThreshold;

    // From here on a failure runs the normal finish on the half-built renderer, so each field the
    // finish reads must be null or valid by now. The caller's pointer stays null.
    auto fail = [r](ZvStatus s) {
        finishScanLineRenderer(&r->header);
        return s | RENDER_ERROR;
    };
    OutputDesc* desc = nullptr;
    status = createOutputDesc(outSpec, r, flags, &desc);
    if (status != 0) return fail(status);
    // Holds the descriptor through the set-up; the matching release follows initRender.
    takeObject(&desc->header);

    // The camera's view box is made for the internal raster.
    OutputSpec raster = *outSpec;
    raster.width = desc->width;
    raster.height = desc->height;
    // The renderer points at a local copy just for setCamera. The caller's spec goes back before
    // the status is looked at, so no path leaves a pointer to the dead copy.
    r->outputSpec = &raster;
    status = setCamera(r, camera);
    r->outputSpec = outSpec;
    Skeleton* skeleton = nullptr;
    if (status == 0)
        status = initRender(&skeleton, desc, context, flags, r->globals.viewBox, camera, outSpec);
    // Released before the status test, so success and failure both give the reference back.
    releaseObject(&desc->header);
    if (status != 0) return fail(status);
    // Stored at once, so that any later failure closes and releases the skeleton through the
    // finish.
    data->skeleton = skeleton;
    r->globals.cameraToWorld = skeleton->clipInfo->inverseView;
    skeleton->appObject = appObject;
    skeleton->renderer = r;
    skeleton->aaaContrastTolerance = o.contrastTolerance;
    if (skeleton->aaaState != nullptr)
        static_cast<AAAState*>(skeleton->aaaState)->tolerance = o.contrastTolerance;

    r->shdrContext = newShdrContext(kShadeSamples);
    if (r->shdrContext == nullptr) return fail(NO_MEMORY);
    status = sizeShdrContext(r->shdrContext, kShadeLayout, 3);
    if (status != 0) return fail(status);
    // The context points into the renderer record, so the finish frees it before the record.
    r->shdrContext->renderGlobals = &r->globals;

    // The finish calls closeOutput after a failure here or in the shading context set-up too, so
    // an output's close has to cope with never having been opened.
    status = skeleton->output->openOutput(skeleton);
    if (status != 0) return fail(status);
    *renderer = r;
    return 0;
}

// The frame.
ZvStatus scanLineRender(Renderer* renderer, void* /*argument*/) {
    ScanRendererData* data = dataOf(renderer);
    Skeleton* s = data->skeleton;
    s->output->combineRuns = renderer->combineLayers;
    // The skeleton holds its own counted reference. When the renderer's list has changed, the old
    // one is given back and the new one taken; an unchanged pointer leaves the counts alone.
    if (s->atmosphereList != renderer->atmosphereList) {
        dropRecord(s->atmosphereList);
        s->atmosphereList = renderer->atmosphereList;
        if (s->atmosphereList != nullptr)
            takeObject(reinterpret_cast<ObjectHeader*>(s->atmosphereList));
    }
    if (s->errorProc != renderer->errorProc) {
        dropRecord(s->errorProc);
        s->errorProc = renderer->errorProc;
        if (s->errorProc != nullptr) takeObject(reinterpret_cast<ObjectHeader*>(s->errorProc));
    }
    // The slot's address is kept, not the procedure, so shading sees whatever atmosphere the
    // renderer holds at that moment.
    s->atmosphereSlot = &renderer->atmosphereProc;

    ZvStatus status = walkAppScene(renderer);
    if (status != 0) return status;
    dropRecord(renderer->currentInstance);

    status = propagateBounds(renderer);
    if (status != 0) return status;
    status = shadingHooks().setupGlobalRTLL(renderer);
    if (status != 0) return status;
    // Without a root instance the per-instance work is skipped, but the scan still runs.
    if (renderer->rootInstance != nullptr) {
        status = ourTraverse(renderer, renderer->rootInstance, instLights, nullptr);
        if (status != 0) return status;
        if ((renderer->flags & RENDERER_FLAG_SHADOW_VOLUMES) != 0) {
            status = appTraverse(renderer, renderer->rootInstance, instShadowVolumes, nullptr);
            if (status != 0) return status;
        }
        if ((renderer->flags & RENDERER_FLAG_RAY_TRACE) != 0) {
            InstMarker* failed = nullptr;
            status = buildRayNodes(renderer, &failed);
            // Recorded before the status is tested, so that the finish can release the node even
            // if the build failed part way. Once set, rayRoot is not replaced by later frames.
            if (renderer->rootInstance->rayNode != nullptr && data->rayRoot == nullptr) {
                data->rayRoot = renderer->rootInstance->rayNode;
                renderer->globals.rootRayNode = data->rayRoot;
            }
            if (status != 0) return status;
        }
        status = scheduleInstances(renderer);
        if (status != 0) return status;
    }
    return aascan(renderer);
}

// The finish. The ray-trace nodes hold their instances, so they go first.
ZvStatus finishScanLineRenderer(ObjectHeader* record) {
    auto* r = reinterpret_cast<Renderer*>(record);
    ScanRendererData* data = dataOf(r);
    if (data != nullptr && data->rayRoot != nullptr) {
        releaseObject(&data->rayRoot->header);
        data->rayRoot = nullptr;
        r->globals.rootRayNode = nullptr;
    }
    // The skeleton and the support state are still alive while the scene references are dropped.
    releaseRendererScene(r);
    if (data != nullptr) {
        Skeleton* s = data->skeleton;
        if (s != nullptr) {
            // The output needs the skeleton to close, so this comes before the skeleton is
            // released.
            if (s->output != nullptr) s->output->closeOutput(s);
            releaseObject(&s->header);
        }
        freeBytes(data);
        r->typeData = nullptr;
    }
    freeShdrContext(r->shdrContext);
    r->shdrContext = nullptr;
    // The support state lives in the record, so the record goes last. The caller's pointer is dead
    // after this returns.
    freeRenderSupp(r);
    freeBytes(r);
    return 0;
}

namespace {

// Nothing reads the constant; it exists so that its initializer runs at load, and a program that
// does not link this object never registers the type.
[[maybe_unused]] const bool kRegistered = [] {
    setRendererConstructor(RENDERER_SCANLINE, createScanLineRenderer);
    return true;
}();

} // namespace
