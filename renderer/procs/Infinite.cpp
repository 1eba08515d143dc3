// The infinite light: a parallel light from a fixed direction, shadowed by a
// depth map rendered along it or by shadow rays; unshadowed, every sample
// gets the current colour. Parsed values are never overwritten: the
// camera-space direction and up vector are derived into the block, so a
// light prepared again for another list or frame ends the same.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "renderer/core/Bound.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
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

// The first part holds parsed values, reached through the offsets in kTable; the second is worked
// out from them by prepare, toCamera, fetchMap and nextMapView. Code that needs a changed
// direction or colour writes the derived copy, not the parameter.
struct InfiniteBlock {
    // Parameters.
    float direction[3];
    float color[4];
    float intensity;
    // LIGHT_QUERY_MAP and LIGHT_QUERY_RAYS are the bits read here; they choose the kind of shadow.
    int16_t flags;
    float minBias;
    float maxBias;
    char* sMapName;
    int32_t xRes;
    int32_t yRes;
    float resFactor;
    int32_t numSamples;
    // A negative hither, yon or projPlaneSize means "not given": nextMapView then uses the fitted
    // value.
    float hither;
    float yon;
    float noise;
    // FLT_MAX in one or more components means "not given", and the fitted eye is used.
    float camOrigin[3];
    float projPlaneSize;
    // Derived.
    float unitDir[3]; // the normalised direction, world space
    float up[3];      // perpendicular to it, world space
    float camDir[3];  // both in camera space after toCamera
    float camUp[3];
    // The colour that shading hands out. prepare resets it to the parameter.
    float current[4];
    float saved[4];
    float filterWidth; // resFactor, at least 1
    int32_t gridSide;  // filter grid side
    // Set when the frame allows shadow rays; shade still asks for the light's own ray bit. useMap
    // has already joined both conditions for maps.
    int32_t raysPossible;
    int32_t useMap;
    OccluderCache occluders; // one slot: its rays all start at level 0
    KeptShadowFilter filter;
    HeldTable map; // the depth map once fetched
    int32_t mapFetched;
    float mapScale[2]; // camera space to map coordinates
    float mapOffset[2];
    float mapMatrix[16];
    int32_t viewCount;
};

// Each row ties a parameter name to a field by offset, so fields can move within the block without
// a change here. The row with a null name ends the list.
const StaticParam kTable[] = {
    {"direction", 9, LINK_PLAIN, offsetof(InfiniteBlock, direction)},
    {"color", 13, LINK_PLAIN, offsetof(InfiniteBlock, color)},
    {"intensity", 6, LINK_PLAIN, offsetof(InfiniteBlock, intensity)},
    {"flags", 2, LINK_PLAIN, offsetof(InfiniteBlock, flags)},
    {"minBias", 6, LINK_PLAIN, offsetof(InfiniteBlock, minBias)},
    {"maxBias", 6, LINK_PLAIN, offsetof(InfiniteBlock, maxBias)},
    {"sMapName", 42, LINK_PLAIN, offsetof(InfiniteBlock, sMapName)},
    {"xRes", 3, LINK_PLAIN, offsetof(InfiniteBlock, xRes)},
    {"yRes", 3, LINK_PLAIN, offsetof(InfiniteBlock, yRes)},
    {"resFactor", 6, LINK_PLAIN, offsetof(InfiniteBlock, resFactor)},
    {"numSamples", 3, LINK_PLAIN, offsetof(InfiniteBlock, numSamples)},
    {"hither", 6, LINK_PLAIN, offsetof(InfiniteBlock, hither)},
    {"yon", 6, LINK_PLAIN, offsetof(InfiniteBlock, yon)},
    {"noise", 6, LINK_PLAIN, offsetof(InfiniteBlock, noise)},
    {"camOrigin", 9, LINK_PLAIN, offsetof(InfiniteBlock, camOrigin)},
    {"projPlaneSize", 6, LINK_PLAIN, offsetof(InfiniteBlock, projPlaneSize)},
    {nullptr, 0, 0, 0},
};

// Besides ordinary defaults, this sets the marks that nextMapView reads as "not given": -1 for the
// distances and the plane size, FLT_MAX for the origin.
ZvStatus create(Proc* proc) {
    return createBlockProc<InfiniteBlock>(proc, kTable, [](InfiniteBlock& b) {
        b.direction[0] = b.direction[1] = b.direction[2] = -1.0f;
        for (float& c : b.color)
            c = 1.0f;
        b.intensity = 1.0f;
        b.minBias = 2.0f;
        b.maxBias = 4.0f;
        b.xRes = 256;
        b.yRes = 256;
        b.resFactor = 3.0f;
        b.numSamples = 10;
        b.hither = -1.0f;
        b.yon = -1.0f;
        b.noise = 0.2f;
        b.camOrigin[0] = b.camOrigin[1] = b.camOrigin[2] = FLT_MAX;
        b.projPlaneSize = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const InfiniteBlock& b = block<InfiniteBlock>(proc);
    // With both bits set the ray needs win; they include the map's needs, so shade can still take
    // the map branch. With neither bit nothing is added, since the plain colour uses no sample
    // data.
    if ((b.flags & LIGHT_QUERY_RAYS) != 0)
        *needs |= 0x1000 | 0x2000 | NEEDS_PER_SAMPLE | 0x1000000;
    else if ((b.flags & LIGHT_QUERY_MAP) != 0)
        *needs |= 0x1000 | 0x2000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t prepFlags) {
    InfiniteBlock& b = block<InfiniteBlock>(proc);
    const float length =
        std::sqrt(b.direction[0] * b.direction[0] + b.direction[1] * b.direction[1] +
                  b.direction[2] * b.direction[2]);
    // Written as a negated test so that a length that is not a number is refused along with zero.
    // The default (-1, -1, -1) has length 1.732 and gives about -0.577 for each component.
    if (!(length > 0.0f)) return INVALID_VECTOR;
    for (int i = 0; i < 3; ++i)
        b.unitDir[i] = b.direction[i] / length;
    perpendicularUnit(b.unitDir, b.up);
    // The camera vectors start as copies of the world ones, so toCamera has to run after prepare;
    // running prepare again undoes it.
    std::memcpy(b.camDir, b.unitDir, sizeof b.camDir);
    std::memcpy(b.camUp, b.up, sizeof b.camUp);
    std::memcpy(b.current, b.color, sizeof b.current);
    b.filterWidth = b.resFactor < 1.0f ? 1.0f : b.resFactor;
    // The sample count becomes the side of a square grid: 10 gives a root of 3.16, rounded to 3,
    // hence 9 cells. A count of 0 or less gives a side of 1.
    b.gridSide = b.numSamples > 0 ? int32_t(std::lround(std::sqrt(float(b.numSamples)))) : 1;
    // What a frame before left goes first.
    freeOccluderCache(&b.occluders);
    dropTable(proc, &b.map, b.sMapName, nullptr);
    // Makes the next mapped shading fetch the map again, now that the old table has been dropped.
    b.mapFetched = 0;
    b.raysPossible = (prepFlags & PREP_SHADOW_RAYS) != 0;
    if (b.raysPossible) {
        const ZvStatus status = makeOccluderCache(&b.occluders, 1);
        if (status != 0) return status;
    }
    // A map is used only if the frame allows maps and the light asks for one. The fetch itself
    // waits until the first shading call.
    b.useMap = (prepFlags & PREP_SHADOW_MAPS) != 0 && (b.flags & LIGHT_QUERY_MAP) != 0;
    return 0;
}

ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    // A procedure without a block skips this part but still goes through cleanupBlockProc. The
    // name is freed after dropTable, which takes it as an argument, and both come before the block
    // goes. A failure of dropTable is returned only once the rest is done.
    if (proc->priv != nullptr) {
        InfiniteBlock& b = block<InfiniteBlock>(proc);
        freeOccluderCache(&b.occluders);
        status = dropTable(proc, &b.map, b.sMapName, nullptr);
        procFree(b.sMapName);
    }
    cleanupBlockProc(proc);
    return status;
}

// The map's projection on its first use: scale and offsets from the recorded
// raster and view size, the view matrix from the recorded eye along the
// light in camera space.
ZvStatus fetchMap(Proc* proc, InfiniteBlock& b) {
    // Set before the attempt, so a fetch that fails is not tried again for every batch of samples;
    // prepare clears it.
    b.mapFetched = 1;
    ZvStatus status = takeDepthMap(proc, &b.map, b.sMapName);
    if (status != 0) return status;
    // An empty map leaves scale and matrix unset. shadeMapped makes the same test and does no
    // lookup then.
    if (depthMapEmpty(b.map.table)) return 0;
    const DepthInfo& info = *depthMapInfo(b.map.table);
    const float w = float(info.fullWidth), h = float(info.fullHeight), v = info.viewSize;
    // Map pixels per camera-space unit. A raster 256 wide over a view size of 8 gives 128 / 4 =
    // 32; with the offset of 128, x = 0 falls on column 128 and x = 4 on 256. A view size of 0
    // gives scale 0 instead of a division by zero.
    b.mapScale[0] = v != 0.0f ? (w / 2.0f) / (v / 2.0f) : 0.0f;
    b.mapScale[1] = v != 0.0f ? (h / 2.0f) / (v / 2.0f) : 0.0f;
    b.mapOffset[0] = w / 2.0f;
    b.mapOffset[1] = h / 2.0f;
    const Renderer* renderer = globalsRenderer(proc->owner);
    float eye[3];
    std::memcpy(eye, info.eye, sizeof eye);
    // The recorded eye is moved by the renderer's view matrix because shading positions are in
    // camera space; without a renderer it is used as recorded.
    if (renderer != nullptr) transformPoint(renderer->viewMatrix, info.eye, eye);
    // camDir points towards the light, so the map's view looks the opposite way, just as
    // nextMapView set up its camera.
    const float away[3] = {-b.camDir[0], -b.camDir[1], -b.camDir[2]};
    return getVMatrix(b.mapMatrix, eye, away, b.camUp, 0);
}

ZvStatus shadeMapped(Proc* proc, InfiniteBlock& b, ShdrContext* ctx, float* colors, int32_t n) {
    if (b.mapFetched == 0) {
        const ZvStatus status = fetchMap(proc, b);
        if (status != 0) return status;
    }
    // An empty map means nothing casts a shadow: f stays 0 and samples facing the light get the
    // full colour. Those facing away still turn black.
    const bool noShadow = depthMapEmpty(b.map.table);
    const DepthInfo* info = noShadow ? nullptr : depthMapInfo(b.map.table);
    LibContext* context = globalsLibContext(proc->owner);
    int16_t spare = 0;
    // The random state belongs to the library context and is passed by address. Without a context
    // a local one takes its place, starting at 0 in each call.
    int16_t* random = context != nullptr ? &context->magic : &spare;
    const PreparedShadowFilter& filter = keptShadowFilter(
        &b.filter, {b.filterWidth, b.gridSide, b.minBias, b.maxBias, b.noise, false});
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        const float* nrm = ctx->normals + 3 * i;
        const float facing = nrm[0] * b.camDir[0] + nrm[1] * b.camDir[1] + nrm[2] * b.camDir[2];
        // A surface turned away from the light, or edge-on, is dark without a lookup. The negated
        // test also sends a facing that is not a number this way.
        if (!(facing > 0.0f)) {
            c[0] = c[1] = c[2] = 0.0f;
            c[3] = 1.0f;
            continue;
        }
        float f = 0.0f;
        if (!noShadow) {
            float q[3];
            // Position to map view first, then x and y to pixels by scale and offset. The depth
            // q[2] is passed on unscaled.
            transformPoint(b.mapMatrix, ctx->positions + 3 * i, q);
            f = shadowFraction(b.map.table, *info, filter, q[0] * b.mapScale[0] + b.mapOffset[0],
                               q[1] * b.mapScale[1] + b.mapOffset[1], q[2], random);
        }
        // f is the shadowed share: 0.25 leaves three quarters of the current colour. Alpha is set
        // to 1 whatever current holds.
        for (int k = 0; k < 3; ++k)
            c[k] = (1.0f - f) * b.current[k];
        c[3] = 1.0f;
    }
    return 0;
}

ZvStatus shadeTraced(InfiniteBlock& b, RenderGlobals* globals, ShdrContext* ctx, float* colors,
                     int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        const float* nrm = ctx->normals + 3 * i;
        const float facing = nrm[0] * b.camDir[0] + nrm[1] * b.camDir[1] + nrm[2] * b.camDir[2];
        if (!(facing > 0.0f)) {
            c[0] = c[1] = c[2] = 0.0f;
            c[3] = 1.0f;
            continue;
        }
        // The full colour goes in before the ray is cast, because castLightShadow works on c in
        // place. Unlike the mapped case, alpha starts from current too.
        std::memcpy(c, b.current, sizeof b.current);
        RayRecord ray{};
        // The ray leaves the sample along camDir, towards the light, at level 0, which fits the
        // single slot of the occluder cache.
        sampleShadowRay(ctx, i, b.camDir, 0, 0.0f, &ray);
        const ZvStatus status = castLightShadow(globals, &b.occluders, 0, ray, c);
        // An error stops the batch; the samples after this one are not written.
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    InfiniteBlock& b = block<InfiniteBlock>(proc);
    auto* colors = static_cast<float*>(out);
    // Both shadow methods read positions and normals. If either is missing, the plain colour below
    // is given, with no facing test.
    const bool samples = ctx != nullptr && ctx->positions != nullptr && ctx->normals != nullptr;
    // The map comes first, so a light with both kinds of shadow available casts no rays.
    if (b.useMap != 0 && samples) return shadeMapped(proc, b, ctx, colors, n);
    RenderGlobals* globals =
        ctx != nullptr && ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    // Rays need the frame's permission, the light's own bit and sample data, and none are cast
    // while the busy bit is set. In the other cases control falls through to the unshadowed
    // colour.
    if (b.raysPossible != 0 && (b.flags & LIGHT_QUERY_RAYS) != 0 &&
        (proc->linkFlags & PROC_LINK_BUSY) == 0 && samples)
        return shadeTraced(b, globals, ctx, colors, n);
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(colors + 4 * i, b.current, sizeof b.current);
    return 0;
}

// Writes one vector of three floats per sample, the same for each because the light is parallel.
// It points towards the light and is in camera space only once toCamera has run.
ZvStatus lightDir(Proc* proc, ShdrContext* /*ctx*/, void* out, int32_t n) {
    const InfiniteBlock& b = block<InfiniteBlock>(proc);
    auto* dirs = static_cast<float*>(out);
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(dirs + 3 * i, b.camDir, sizeof b.camDir);
    return 0;
}

// From the normalised world direction each time, so a second call does not
// transform the result of the first.
ZvStatus toCamera(Proc* proc, const float* /*matrix*/, const float* normalMatrix) {
    // Only the normal matrix is used, since a direction has no position to move. The up vector
    // turns along with it because fetchMap builds its view from both.
    InfiniteBlock& b = block<InfiniteBlock>(proc);
    transformDir(normalMatrix, b.unitDir, b.camDir);
    transformDir(normalMatrix, b.up, b.camUp);
    return 0;
}

// There is one saved colour, so a second save replaces the first. Neither this nor restoreColor
// touches current; the colour travels through the caller's array.
ZvStatus saveColor(Proc* proc, ShdrContext* /*ctx*/, const float rgba[4]) {
    std::memcpy(block<InfiniteBlock>(proc).saved, rgba, 4 * sizeof(float));
    return 0;
}

ZvStatus restoreColor(Proc* proc, ShdrContext* /*ctx*/, float rgba[4]) {
    std::memcpy(rgba, block<InfiniteBlock>(proc).saved, 4 * sizeof(float));
    return 0;
}

// Starts a new round of views; without it nextMapView would go on answering that none are left.
ZvStatus beginMap(Proc* proc) {
    block<InfiniteBlock>(proc).viewCount = 0;
    return 0;
}

ZvStatus endMap(Proc* /*proc*/) {
    return 0;
}

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Ranges of offsets from p0 along the three frame axes (D, U, S): lo <= hi
// once a point is added; the view's ranges start at p0 itself (offset 0),
// the scene box's start empty.
struct Ranges {
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
    // Inverted limits, so that the first point added sets both ends.
    static Ranges empty() {
        Ranges r;
        for (int a = 0; a < 3; ++a) {
            r.lo[a] = FLT_MAX;
            r.hi[a] = -FLT_MAX;
        }
        return r;
    }
    void add(const float p0[3], const float p[3], const float* const axes[3]) {
        const float d[3] = {p[0] - p0[0], p[1] - p0[1], p[2] - p0[2]};
        for (int a = 0; a < 3; ++a) {
            // The axes have unit length, so this projection is a true distance from p0 along the
            // axis.
            const float v = dot3(d, axes[a]);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
};

// The parallel view fitted to the main view and the scene box: its centre,
// its half depth range along the light and its width.
ZvStatus fitView(const InfiniteBlock& b, const Camera* main, const OutputSpec* mainOutput,
                 const float box[6], float centre[3], float* dmin, float* dmax, float* width) {
    const float* dAxis = b.unitDir;
    const float* uAxis = b.up;
    // The cross product U x D. Both are unit vectors at right angles, so the third axis needs no
    // normalising.
    const float sAxis[3] = {uAxis[1] * dAxis[2] - uAxis[2] * dAxis[1],
                            uAxis[2] * dAxis[0] - uAxis[0] * dAxis[2],
                            uAxis[0] * dAxis[1] - uAxis[1] * dAxis[0]};
    const float* const axes[3] = {dAxis, uAxis, sAxis};
    float corners[8][3] = {};
    if (main != nullptr && mainOutput != nullptr) {
        float v[16];
        // A camera with its own matrix is taken as it stands; otherwise the matrix is built from
        // eye, second and up. Bit 1 of flags picks the last argument, and nextMapView sets that
        // bit for a second that is a direction.
        if ((main->flags & CAMERA_OWN_MATRIX) != 0) {
            std::memcpy(v, main->matrix, sizeof v);
        } else {
            const ZvStatus status =
                getVMatrix(v, main->eye, main->second, main->up, (main->flags & 1) != 0 ? 0 : 1);
            if (status != 0) return status;
        }
        float inverse[16];
        // The corners come in camera space, while the light's axes are in world space, so the view
        // matrix has to be inverted. One without an inverse ends the fit.
        if (matInvert(v, inverse) != 0) return FAILURE;
        frustumCorners(main, mainOutput, corners);
        for (auto& c : corners)
            transformPoint(inverse, c, c);
    }
    const float p0[3] = {(corners[0][0] + corners[2][0]) / 2.0f,
                         (corners[0][1] + corners[1][1]) / 2.0f,
                         (corners[0][2] + corners[4][2]) / 2.0f};
    Ranges view;
    for (const auto& c : corners)
        view.add(p0, c, axes);
    // The box is measured as it is: p0 lies halfway to the far plane, far
    // outside the scene when that plane is far away, and must not widen the
    // map across the light.
    Ranges scene = Ranges::empty();
    // The three bits of k pick the low or high face in x, y and z: k = 5 takes box[3], box[1] and
    // box[5], that is high x, low y, high z.
    for (int k = 0; k < 8; ++k) {
        const float c[3] = {box[(k & 1) ? 3 : 0], box[(k & 2) ? 4 : 1], box[(k & 4) ? 5 : 2]};
        scene.add(p0, c, axes);
    }
    // Across the light only what both cover; along it everything between the
    // view and the light, so occluders on the way stay in the map.
    float lo[3], hi[3];
    // Larger D is nearer the light. With the view at -10..4 and the scene at -6..20 the result is
    // -6..20: the far end is cut to what both reach, the near end keeps each possible occluder.
    lo[0] = std::max(view.lo[0], scene.lo[0]);
    hi[0] = std::max(view.hi[0], scene.hi[0]);
    for (int a = 1; a < 3; ++a) {
        // Across the light the two ranges are intersected: -10..10 and -3..15 give -3..10.
        lo[a] = std::max(view.lo[a], scene.lo[a]);
        hi[a] = std::min(view.hi[a], scene.hi[a]);
        // A box beside the view across the light: nothing seen casts or
        // takes a shadow, the map covers the box.
        if (lo[a] > hi[a]) {
            lo[a] = scene.lo[a];
            hi[a] = scene.hi[a];
        }
    }
    float half[3];
    for (int c = 0; c < 3; ++c)
        centre[c] = p0[c];
    for (int a = 0; a < 3; ++a) {
        // The centre moves from p0 to the middle of each range: -6..20 shifts it by 7 along the
        // light and leaves a half length of 13, so dmin is -13 and dmax 13. The width is twice the
        // larger half across the light, so a square view covers both axes.
        const float mid = (lo[a] + hi[a]) / 2.0f;
        half[a] = (hi[a] - lo[a]) / 2.0f;
        for (int c = 0; c < 3; ++c)
            centre[c] += mid * axes[a][c];
    }
    *dmin = -half[0];
    *dmax = half[0];
    *width = 2.0f * std::max(half[1], half[2]);
    return 0;
}

ZvStatus nextMapView(Proc* proc, Camera* camera, OutputSpec* output, char* mapName,
                     const Camera* rendererCamera, const OutputSpec* rendererOutput) {
    InfiniteBlock& b = block<InfiniteBlock>(proc);
    // A parallel light needs a single view; 1 tells the caller that there are no more.
    if (b.viewCount >= 1) return 1;
    float box[6];
    ZvStatus status = sceneBox(proc, rendererCamera, true, box);
    if (status != 0) return status;
    const float length = std::sqrt(dot3(b.direction, b.direction));
    if (!(length > 0.0f)) return INVALID_VECTOR;
    // Worked out afresh from the parameter, in the same way as in prepare, because fitView reads
    // unitDir and up from the block.
    for (int c = 0; c < 3; ++c)
        b.unitDir[c] = b.direction[c] / length;
    perpendicularUnit(b.unitDir, b.up);
    const bool originSet =
        b.camOrigin[0] != FLT_MAX && b.camOrigin[1] != FLT_MAX && b.camOrigin[2] != FLT_MAX;
    float centre[3] = {0, 0, 0}, dmin = 0.0f, dmax = 0.0f, width = 0.0f;
    // The fit is skipped only when origin, plane size and both distances are all given; one
    // missing value is enough to need it.
    if (!originSet || b.projPlaneSize < 0.0f || b.hither < 0.0f || b.yon < 0.0f) {
        status = fitView(b, rendererCamera, rendererOutput, box, centre, &dmin, &dmax, &width);
        if (status != 0) return status;
    }
    // A null camera is allowed; the output and the map name are filled in all the same.
    if (camera != nullptr) {
        camera->type = 1;
        camera->flags = 1;
        for (int c = 0; c < 3; ++c) {
            // The fitted eye stands 1.5 dmax from the centre on the light's side. For dmin = -13
            // and dmax = 13 that is 19.5, so the near plane at 6.5 and the far plane at 32.5 just
            // enclose the range.
            camera->eye[c] = originSet ? b.camOrigin[c] : centre[c] + 1.5f * dmax * b.unitDir[c];
            camera->second[c] = -b.unitDir[c];
            camera->up[c] = b.up[c];
        }
        camera->third[0] = 0.0f;
        camera->third[1] = 0.0f;
        camera->third[2] = 1.0f;
        camera->viewSize = b.projPlaneSize >= 0.0f ? b.projPlaneSize : width;
        camera->nearDist = b.hither >= 0.0f ? b.hither : 0.5f * dmax;
        camera->farDist = b.yon >= 0.0f ? b.yon : 1.5f * dmax - dmin;
        mapCameraMatrix(camera, rendererCamera);
    }
    fillMapOutput(output, b.xRes, b.yRes, rendererOutput);
    copyMapName(mapName, b.sMapName);
    // Counted only on success, so a call that failed has not used up the view.
    ++b.viewCount;
    return 0;
}

// The initialiser runs during static initialisation and enters the class under its name; the
// constant exists only to make that happen.
[[maybe_unused]] const bool kRegistered =
    registerProcClass("infinite", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shade;
                          o.lightDir = lightDir;
                          o.toCamera = toCamera;
                          o.resetColor = lightResetColor<InfiniteBlock>;
                          o.attenuate = lightAttenuate<InfiniteBlock, OpaqueShadow::KeepAlpha>;
                          o.query = lightQuery<InfiniteBlock>;
                          o.saveColor = saveColor;
                          o.restoreColor = restoreColor;
                          o.beginMap = beginMap;
                          o.nextMapView = nextMapView;
                          o.endMap = endMap;
                      })) == 0;

} // namespace
