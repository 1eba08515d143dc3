// The local light: a point light shining in all directions with optional
// distance falloff, shadowed by six depth maps around it (the faces of a
// cube along the world axes) or by shadow rays.
#include <cmath>

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/ViewBox.h"
#include "renderer/procs/LightColor.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/LightShadows.h"
#include "renderer/procs/MapViews.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/table/Table.h"

namespace {

constexpr int32_t kFaces = 6;
// Wider than the 90 degrees at which the faces of a cube just meet, so neighbouring maps overlap
// at the edges. nextMapView draws with this angle and fetchFace fits the lookup with it, so both
// must use the same value.
constexpr float kFaceFov = 100.0f;

// Face v looks along kFaceDir[v] (a world axis, +1 or -1) with kFaceUp[v] up.
struct FaceAxes {
    int axis;
    float sign;
    int upAxis;
};
// The index is the face number that cubeFace returns and also picks the map name and view. Face 3,
// for example, is {1, -1, 0}: it looks along -Y with X up. The up axis must differ from the
// viewing axis.
constexpr FaceAxes kFace[kFaces] = {{0, 1, 1},  {0, -1, 1}, {1, 1, 0},
                                    {1, -1, 0}, {2, 1, 1},  {2, -1, 1}};

// Invariant: info is the depth block of held's table once fetchFace has
// found texels in it and fitted box to them, and null otherwise (not yet
// fetched, an empty map, or a fetch that failed), so that a face without it
// never shadows.
struct FaceMap {
    HeldTable held;
    const DepthInfo* info;
    // Set as soon as a fetch is tried, so a map that failed or was empty is not asked for again
    // until dropMaps clears it.
    int32_t fetched;
    ViewBox box;
    // From camera space to the space of this face's camera; toCamera fills it, and only when
    // useMap is set.
    float view[16];
};

// The parameters are reached through the offsets in kTable. The derived fields depend on prepare
// having run first, then toCamera, which moves the light into the camera space where the samples
// lie.
struct LocalBlock {
    // Parameters.
    float position[3];
    float color[4];
    float intensity;
    int16_t flags;
    float falloff[3];
    float minBias;
    float maxBias;
    // Owned by the block: cleanup frees them, after the maps taken under these names have been
    // dropped.
    char* sMapName[kFaces];
    int32_t xRes;
    int32_t yRes;
    float resFactor;
    int32_t numSamples;
    float hither;
    float yon;
    float noise;
    // Derived.
    float camPos[3];
    // The colour that shading uses; prepare resets it from the parameter.
    float current[4];
    float saved[4];
    float savedDir[3];
    float dirs[LIGHT_SAMPLES][3]; // of the last lightDir call
    int32_t useFalloff;
    int32_t raysPossible;
    int32_t useMap;
    float filterWidth;
    int32_t gridSide;
    OccluderCache occluders;
    KeptShadowFilter filter;
    int32_t viewCount;
    float mapNear; // the views' distances, fitted by beginMap when unset
    float mapFar;
    float axes[3][3]; // the world axes in camera space
    FaceMap faces[kFaces];
};

const StaticParam kTable[] = {
    {"position", 9, LINK_PLAIN, offsetof(LocalBlock, position)},
    {"color", 13, LINK_PLAIN, offsetof(LocalBlock, color)},
    {"intensity", 6, LINK_PLAIN, offsetof(LocalBlock, intensity)},
    {"flags", 2, LINK_PLAIN, offsetof(LocalBlock, flags)},
    {"falloff", 9, LINK_PLAIN, offsetof(LocalBlock, falloff)},
    {"minBias", 6, LINK_PLAIN, offsetof(LocalBlock, minBias)},
    {"maxBias", 6, LINK_PLAIN, offsetof(LocalBlock, maxBias)},
    {"sMapName0", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[0])},
    {"sMapName1", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[1])},
    {"sMapName2", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[2])},
    {"sMapName3", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[3])},
    {"sMapName4", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[4])},
    {"sMapName5", 42, LINK_PLAIN, offsetof(LocalBlock, sMapName[5])},
    {"xRes", 3, LINK_PLAIN, offsetof(LocalBlock, xRes)},
    {"yRes", 3, LINK_PLAIN, offsetof(LocalBlock, yRes)},
    {"resFactor", 6, LINK_PLAIN, offsetof(LocalBlock, resFactor)},
    {"numSamples", 3, LINK_PLAIN, offsetof(LocalBlock, numSamples)},
    {"hither", 6, LINK_PLAIN, offsetof(LocalBlock, hither)},
    {"yon", 6, LINK_PLAIN, offsetof(LocalBlock, yon)},
    {"noise", 6, LINK_PLAIN, offsetof(LocalBlock, noise)},
    {nullptr, 0, 0, 0},
};

// The falloff starts as (1, 0, 0), which prepare reads as no falloff, and the negative hither and
// yon ask beginMap to fit the distances to the scene. The unit axes make world and camera space
// agree until toCamera replaces them.
ZvStatus create(Proc* proc) {
    return createBlockProc<LocalBlock>(proc, kTable, [](LocalBlock& b) {
        for (float& c : b.color)
            c = 1.0f;
        b.intensity = 1.0f;
        b.falloff[0] = 1.0f;
        b.minBias = 2.0f;
        b.maxBias = 4.0f;
        b.xRes = 256;
        b.yRes = 256;
        b.resFactor = 3.0f;
        b.numSamples = 10;
        b.hither = -1.0f;
        b.yon = -1.0f;
        b.noise = 0.2f;
        for (int a = 0; a < 3; ++a)
            b.axes[a][a] = 1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const LocalBlock& b = block<LocalBlock>(proc);
    // A light with both flags asks for the ray needs, which already include the one bit that the
    // map branch would add.
    if ((b.flags & LIGHT_QUERY_RAYS) != 0)
        *needs |= 0x2000 | 0x1000000 | 0x800000;
    else if ((b.flags & LIGHT_QUERY_MAP) != 0)
        *needs |= 0x2000;
    *needs |= 0x1000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

// Every face is dropped even after one fails, and the first failure is the answer. info points at
// the depth block of the held table, so it must be cleared together with it; clearing fetched lets
// the next frame load the map again.
ZvStatus dropMaps(Proc* proc, LocalBlock& b) {
    ZvStatus answer = 0;
    for (int v = 0; v < kFaces; ++v) {
        FaceMap& face = b.faces[v];
        const ZvStatus status = dropTable(proc, &face.held, b.sMapName[v], nullptr);
        if (answer == 0) answer = status;
        face.info = nullptr;
        face.fetched = 0;
    }
    return answer;
}

ZvStatus prepare(Proc* proc, int32_t prepFlags) {
    LocalBlock& b = block<LocalBlock>(proc);
    std::memcpy(b.current, b.color, sizeof b.current);
    std::memcpy(b.camPos, b.position, sizeof b.camPos);
    b.filterWidth = b.resFactor < 1.0f ? 1.0f : b.resFactor;
    // The sample count becomes a square grid by rounding its root: 10 gives 3 (9 points), 13 gives
    // 4 (16 points), and 0 or less gives 1. prepareShadowFilter caps the side later.
    b.gridSide = b.numSamples > 0 ? int32_t(std::lround(std::sqrt(float(b.numSamples)))) : 1;
    // What a frame before left goes first.
    freeOccluderCache(&b.occluders);
    dropMaps(proc, b);
    b.raysPossible = (prepFlags & PREP_SHADOW_RAYS) != 0;
    if (b.raysPossible) {
        // One slot for each ray level from 0 to the tree depth + 1: a depth of 3 makes 5 slots,
        // and a ray of level 7 shares slot 4.
        const ZvStatus status = makeOccluderCache(&b.occluders, occluderSlots(proc));
        if (status != 0) return status;
    }
    // Maps need both the frame's permission and the light's own flag. raysPossible holds only the
    // frame's side, so shade tests the light's ray flag itself.
    b.useMap = (prepFlags & PREP_SHADOW_MAPS) != 0 && (b.flags & LIGHT_QUERY_MAP) != 0;
    b.useFalloff = b.falloff[0] != 1.0f || b.falloff[1] != 0.0f || b.falloff[2] != 0.0f;
    return 0;
}

// Without a block there is nothing of the light's own to give back. Otherwise the maps go before
// the names, because dropTable is handed the name, and cleanupBlockProc comes last, because the
// steps before it still use the block.
ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    if (proc->priv != nullptr) {
        LocalBlock& b = block<LocalBlock>(proc);
        freeOccluderCache(&b.occluders);
        status = dropMaps(proc, b);
        for (char*& name : b.sMapName)
            procFree(name);
    }
    cleanupBlockProc(proc);
    return status;
}

ZvStatus toCamera(Proc* proc, const float* matrix, const float* /*normalMatrix*/) {
    LocalBlock& b = block<LocalBlock>(proc);
    transformPoint(matrix, b.position, b.camPos);
    // The axes and face views serve only the map lookup, so a light without maps needs just its
    // position. prepare must have settled useMap before this call.
    if (b.useMap == 0) return 0;
    // The world axes need the world to camera matrix, which is the inverse of the owner's
    // cameraToWorld; a Proc without an owner takes the two spaces as equal. A matrix that cannot
    // be inverted fails the call.
    const float* inverse = proc->owner != nullptr ? proc->owner->cameraToWorld : nullptr;
    float view[16];
    if (inverse == nullptr) {
        matIdentity(view);
    } else if (matInvert(inverse, view) != 0) {
        return FAILURE;
    }
    for (int a = 0; a < 3; ++a) {
        const float axis[3] = {a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f};
        transformDir(view, axis, b.axes[a]);
    }
    // Each view is built from the world axes as seen in camera space, so face 1 looks along
    // -axes[0] with axes[1] up. camPos must already hold the transformed position.
    for (int v = 0; v < kFaces; ++v) {
        float dir[3], up[3];
        for (int c = 0; c < 3; ++c) {
            dir[c] = kFace[v].sign * b.axes[kFace[v].axis][c];
            up[c] = b.axes[kFace[v].upAxis][c];
        }
        const ZvStatus status = getVMatrix(b.faces[v].view, b.camPos, dir, up, 0);
        if (status != 0) return status;
    }
    return 0;
}

// The cube face that a sample's offset from the light falls on: the largest
// component along the world axes, Z before Y before X on ties.
int cubeFace(const LocalBlock& b, const float d[3]) {
    // The dot products turn the camera space offset back into world components. With the axes
    // unturned, an offset of (2, -3, 1) has Y largest and negative, which gives face 3.
    const float cx = d[0] * b.axes[0][0] + d[1] * b.axes[0][1] + d[2] * b.axes[0][2];
    const float cy = d[0] * b.axes[1][0] + d[1] * b.axes[1][1] + d[2] * b.axes[1][2];
    const float cz = d[0] * b.axes[2][0] + d[1] * b.axes[2][1] + d[2] * b.axes[2][2];
    const float ax = std::fabs(cx), ay = std::fabs(cy), az = std::fabs(cz);
    // An offset of zero ends here too and gives face 5, since all three sizes tie and cz is not
    // above 0.
    if (az >= ay && az >= ax) return cz > 0.0f ? 4 : 5;
    if (ay >= ax) return cy > 0.0f ? 2 : 3;
    return cx > 0.0f ? 0 : 1;
}

// Runs when the first sample falls on a face, so a map that no sample needs is not loaded. A
// failure reaches the caller only from this first try; later samples on the face find info null
// and count as lit.
ZvStatus fetchFace(Proc* proc, LocalBlock& b, int v) {
    FaceMap& face = b.faces[v];
    face.fetched = 1;
    const ZvStatus status = takeDepthMap(proc, &face.held, b.sMapName[v]);
    if (status != 0) return status;
    if (depthMapEmpty(face.held.table)) return 0;
    const DepthInfo& info = *depthMapInfo(face.held.table);
    const ZvStatus fitted = fitMapViewBox(&face.box, info, kFaceFov);
    if (fitted == 0) face.info = &info;
    return fitted;
}

// The shadowed fraction of one sample over the cube maps; a point behind
// its face camera answers DMAP_MAPPING_ERROR with fraction 1.
ZvStatus cubeFraction(Proc* proc, LocalBlock& b, const PreparedShadowFilter& filter,
                      const float p[3], int16_t* random, float* f) {
    // The sample and camPos are both in camera space, so their difference needs no transform
    // before cubeFace.
    const float d[3] = {p[0] - b.camPos[0], p[1] - b.camPos[1], p[2] - b.camPos[2]};
    const int v = cubeFace(b, d);
    FaceMap& face = b.faces[v];
    *f = 0.0f;
    if (face.fetched == 0) {
        const ZvStatus status = fetchFace(proc, b, v);
        if (status != 0) return status;
    }
    if (face.info == nullptr) return 0;
    float q[3];
    transformPoint(face.view, p, q);
    if (q[2] < 0.0f) {
        *f = 1.0f;
        return DMAP_MAPPING_ERROR;
    }
    // A depth of 0 cannot be divided by, so the sample counts as lit.
    if (q[2] == 0.0f) return 0;
    // The perspective divide comes first, then the map's scale and offset: q = (1, 0, 4) gives x =
    // 0.25 * scale[0] + offset[0] and y = offset[1].
    const float x = q[0] / q[2] * face.box.scale[0] + face.box.offset[0];
    const float y = q[1] / q[2] * face.box.scale[1] + face.box.offset[1];
    *f = shadowFraction(face.held.table, *face.info, filter, x, y, q[2], random);
    return 0;
}

// The cosine term against the directions of the last lightDir call, which must therefore have been
// made for this same batch. Both shading paths light a sample only when it is above 0.
float facing(const ShdrContext* ctx, const LocalBlock& b, int32_t i) {
    const float* nrm = ctx->normals + 3 * i;
    const float* l = b.dirs[i];
    return nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2];
}

ZvStatus shadeMapped(Proc* proc, LocalBlock& b, ShdrContext* ctx, float* colors, int32_t n) {
    // The random word lives in the library context and carries on from batch to batch; without a
    // context, a local word starts at 0 for each batch.
    LibContext* context = globalsLibContext(proc->owner);
    int16_t spare = 0;
    int16_t* random = context != nullptr ? &context->magic : &spare;
    // The filter is prepared again only when one of these settings has changed since the last
    // batch. The final true divides by the grid points inside the map.
    const PreparedShadowFilter& filter = keptShadowFilter(
        &b.filter, {b.filterWidth, b.gridSide, b.minBias, b.maxBias, b.noise, true});
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        // Fully shadowed unless the lookup says otherwise, so a sample turned away from the light
        // comes out black without touching a map. A fraction of 0.25 leaves 0.75 of the colour.
        float f = 1.0f;
        ZvStatus status = 0;
        if (facing(ctx, b, i) > 0.0f)
            status = cubeFraction(proc, b, filter, ctx->positions + 3 * i, random, &f);
        for (int k = 0; k < 3; ++k)
            c[k] = (1.0f - f) * b.current[k];
        c[3] = 1.0f;
        // The failing sample's colour has been written by now, but the samples after it have not.
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus shadeTraced(Proc* proc, LocalBlock& b, RenderGlobals* globals, ShdrContext* ctx,
                     float* colors, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        // Written as a negation so that a NaN cosine is also black and costs no ray.
        if (!(facing(ctx, b, i) > 0.0f)) {
            c[0] = c[1] = c[2] = 0.0f;
            c[3] = 1.0f;
            continue;
        }
        // The cast dims this colour in place, so it must start as the full light colour.
        std::memcpy(c, b.current, sizeof b.current);
        const float* p = ctx->positions + 3 * i;
        float dir[3] = {b.camPos[0] - p[0], b.camPos[1] - p[1], b.camPos[2] - p[2]};
        // Taken before dir is normalized, and passed as the ray's limit so that objects beyond the
        // light cast no shadow on the sample.
        const float distance = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        normalizeVectors(dir, 1);
        RayRecord ray{};
        const int32_t depth = ctx->rays != nullptr ? ctx->rays[i].depth : 0;
        sampleShadowRay(ctx, i, dir, depth, distance, &ray);
        // Each ray level keeps its own last occluder, so rays of a deeper level do not push out
        // the one that neighbouring samples of this level are likely to hit again.
        const int32_t slot = occluderSlot(proc, sampleRayLevel(ctx, i));
        const ZvStatus status = castLightShadow(globals, &b.occluders, slot, ray, c);
        if (status != 0) return status;
    }
    return 0;
}

// Maps win over rays when both are possible. Rays are also skipped while the Proc's link flags
// mark it busy, and a batch without positions or normals gets the plain colour, unshadowed.
// Falloff is applied last, over the colours already written, and is left out when shading failed.
ZvStatus shade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    LocalBlock& b = block<LocalBlock>(proc);
    auto* colors = static_cast<float*>(out);
    // dirs has room for LIGHT_SAMPLES directions, so a larger batch is cut to that.
    if (n > LIGHT_SAMPLES) n = LIGHT_SAMPLES;
    const bool samples = ctx != nullptr && ctx->positions != nullptr && ctx->normals != nullptr;
    RenderGlobals* globals =
        ctx != nullptr && ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    ZvStatus status = 0;
    if (b.useMap != 0 && samples) {
        status = shadeMapped(proc, b, ctx, colors, n);
    } else if (b.raysPossible != 0 && (b.flags & LIGHT_QUERY_RAYS) != 0 &&
               (proc->linkFlags & PROC_LINK_BUSY) == 0 && samples) {
        status = shadeTraced(proc, b, globals, ctx, colors, n);
    } else {
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(colors + 4 * i, b.current, sizeof b.current);
    }
    if (status != 0) return status;
    if (b.useFalloff != 0 && ctx != nullptr && ctx->positions != nullptr)
        ::falloff(b.camPos, ctx, n, colors, b.falloff);
    return 0;
}

// Keeps one colour and the direction of sample 0 only; a second save overwrites the first.
// restoreColor hands the colour back through rgba and leaves current as it is.
ZvStatus saveColor(Proc* proc, ShdrContext* /*ctx*/, const float rgba[4]) {
    LocalBlock& b = block<LocalBlock>(proc);
    std::memcpy(b.saved, rgba, sizeof b.saved);
    std::memcpy(b.savedDir, b.dirs[0], sizeof b.savedDir);
    return 0;
}

ZvStatus restoreColor(Proc* proc, ShdrContext* /*ctx*/, float rgba[4]) {
    LocalBlock& b = block<LocalBlock>(proc);
    std::memcpy(rgba, b.saved, sizeof b.saved);
    std::memcpy(b.dirs[0], b.savedDir, sizeof b.savedDir);
    return 0;
}

// Must run before the nextMapView calls: it restarts the face count and settles the near and far
// distances that the six views share.
ZvStatus beginMap(Proc* proc) {
    LocalBlock& b = block<LocalBlock>(proc);
    b.viewCount = 0;
    b.mapNear = b.hither;
    b.mapFar = b.yon;
    // With both distances given, the scene's box is not needed.
    if (b.hither >= 0.0f && b.yon >= 0.0f) return 0;
    const Renderer* renderer = globalsRenderer(proc->owner);
    const Camera* main = renderer != nullptr ? &renderer->camera : nullptr;
    float box[6];
    const ZvStatus status = sceneBox(proc, main, true, box);
    if (status != 0) return status;
    float nearD = 0.0f, farD = 0.0f;
    // The light's position is used untransformed here, not camPos. Only an unset distance takes
    // the fitted value: hither 0.5 with yon -1 keeps 0.5 as near and takes farD as far.
    nearFarToBox(b.position, box, &nearD, &farD);
    if (b.hither < 0.0f) b.mapNear = nearD;
    if (b.yon < 0.0f) b.mapFar = farD;
    return 0;
}

ZvStatus nextMapView(Proc* proc, Camera* camera, OutputSpec* output, char* mapName,
                     const Camera* rendererCamera, const OutputSpec* rendererOutput) {
    LocalBlock& b = block<LocalBlock>(proc);
    // The answer 1 means that all six views have been handed out, so the seventh call after
    // beginMap ends the walk.
    if (b.viewCount >= kFaces) return 1;
    const int v = b.viewCount;
    // Without a camera to fill, the output and the map name are still set and the view still
    // counts.
    if (camera != nullptr) {
        camera->type = CAMERA_PERSPECTIVE;
        camera->flags = 1;
        std::memcpy(camera->eye, b.position, sizeof camera->eye);
        for (int c = 0; c < 3; ++c) {
            // Unit vectors along the world axes: face 3 gives second = (0, -1, 0) and up = (1, 0,
            // 0). These are the same axes that toCamera turns into the lookup views, so drawing
            // and lookup agree.
            camera->second[c] = c == kFace[v].axis ? kFace[v].sign : 0.0f;
            camera->up[c] = c == kFace[v].upAxis ? 1.0f : 0.0f;
        }
        camera->third[0] = 0.0f;
        camera->third[1] = 0.0f;
        camera->third[2] = 1.0f;
        camera->fov = kFaceFov;
        camera->viewSize = 0.0f;
        camera->nearDist = b.mapNear;
        camera->farDist = b.mapFar;
        mapCameraMatrix(camera, rendererCamera);
    }
    fillMapOutput(output, b.xRes, b.yRes, rendererOutput);
    // fetchFace later asks for the map of face v under this same name.
    copyMapName(mapName, b.sMapName[v]);
    ++b.viewCount;
    return 0;
}

// The views hold nothing that would have to be given back.
ZvStatus endMap(Proc* /*proc*/) {
    return 0;
}

// Registration happens during static initialization, as a side effect of giving this constant its
// value; nothing here reads the constant.
[[maybe_unused]] const bool kRegistered =
    registerProcClass("local", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shade;
                          o.lightDir = pointLightDir<LocalBlock>;
                          o.toCamera = toCamera;
                          o.resetColor = lightResetColor<LocalBlock>;
                          o.attenuate = lightAttenuate<LocalBlock, OpaqueShadow::KeepAlpha>;
                          o.query = lightQuery<LocalBlock>;
                          o.saveColor = saveColor;
                          o.restoreColor = restoreColor;
                          o.beginMap = beginMap;
                          o.nextMapView = nextMapView;
                          o.endMap = endMap;
                      })) == 0;

} // namespace
