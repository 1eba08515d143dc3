// The spot light: a light at a position shining along an axis within a cone
// whose edge fades from an inner to an outer angle through a byte beam
// table, shadowed by one depth map along the axis or by shadow rays. The
// slide projector lives beside it in Slide.cpp.
#include <cmath>

#include "renderer/core/Bound.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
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
#include "renderer/procs/SpotBeam.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableSample.h"

namespace {

// Lights samples by looking up their angle to the axis in a precomputed byte table, then scales
// that by the colour, the shadow and the distance falloff. prepare builds the table and decides
// which kinds of shadow are possible; toCamera must follow it, because it moves the light into
// camera space and builds the view the map lookup needs. shade takes the depth map on first use,
// or casts rays when no map is in use. A separate path, beginMap followed by nextMapView,
// describes the one camera from which that depth map is rendered.
constexpr float kDegrees = 3.14159265358979f / 180.0f;
// The most beam entries a spot makes: a byte table sampled linearly gains
// nothing from more, and a description must not make the light ask for
// gigabytes.
constexpr int32_t kMaxBeamEntries = 1 << 20;

// The parameters stay as they were given; the derived part is rebuilt from them. Vectors are kept
// twice, in world space for making the map and in camera space for shading.
struct SpotBlock {
    // Parameters.
    float position[3];
    float direction[3];
    float color[4];
    float intensity;
    float inner;
    float outer;
    float minBias;
    float maxBias;
    char* sMapName;
    int32_t xRes;
    int32_t yRes;
    float resFactor;
    int32_t numSamples;
    int32_t numEntries;
    float hither;
    float yon;
    float noise;
    int16_t flags;
    float falloff[3];
    // Derived.
    float axis[3]; // unit, world space
    // Perpendicular to the axis. The map camera and the lookup view both take it as their up
    // vector, which keeps the map's picture and its lookup turned the same way.
    float up[3];
    float camPos[3];
    float camAxis[3];
    float camUp[3];
    // Full cone angles in degrees, with 0 <= innerAngle <= outerAngle <= 160.
    float innerAngle; // clamped
    float outerAngle;
    // The colour shade works with; prepare starts it from `color`, which itself stays unchanged.
    float current[4];
    float saved[4];
    float savedDir[3];
    // Unit directions from the samples toward the light, one per sample of a batch.
    float dirs[LIGHT_SAMPLES][3];
    Table* beam;
    HeldTable map;
    // Set once a fetch has been tried, whether or not it worked.
    int32_t mapFetched;
    // Nonzero when the map gives nothing to look up; shade then lights without shadow.
    int32_t noData;
    ViewBox box;
    float view[16];
    int32_t useFalloff;
    int32_t raysPossible;
    int32_t useMap;
    float filterWidth;
    int32_t gridSide;
    OccluderCache occluders;
    KeptShadowFilter filter;
    int32_t viewCount;
};

// Names are bound to fields by offset, and the null row ends the table.
const StaticParam kTable[] = {
    {"position", 9, LINK_PLAIN, offsetof(SpotBlock, position)},
    {"direction", 9, LINK_PLAIN, offsetof(SpotBlock, direction)},
    {"color", 13, LINK_PLAIN, offsetof(SpotBlock, color)},
    {"intensity", 6, LINK_PLAIN, offsetof(SpotBlock, intensity)},
    {"inner", 6, LINK_PLAIN, offsetof(SpotBlock, inner)},
    {"outer", 6, LINK_PLAIN, offsetof(SpotBlock, outer)},
    {"minBias", 6, LINK_PLAIN, offsetof(SpotBlock, minBias)},
    {"maxBias", 6, LINK_PLAIN, offsetof(SpotBlock, maxBias)},
    {"sMapName", 42, LINK_PLAIN, offsetof(SpotBlock, sMapName)},
    {"xRes", 3, LINK_PLAIN, offsetof(SpotBlock, xRes)},
    {"yRes", 3, LINK_PLAIN, offsetof(SpotBlock, yRes)},
    {"resFactor", 6, LINK_PLAIN, offsetof(SpotBlock, resFactor)},
    {"numSamples", 3, LINK_PLAIN, offsetof(SpotBlock, numSamples)},
    {"numEntries", 3, LINK_PLAIN, offsetof(SpotBlock, numEntries)},
    {"hither", 6, LINK_PLAIN, offsetof(SpotBlock, hither)},
    {"yon", 6, LINK_PLAIN, offsetof(SpotBlock, yon)},
    {"noise", 6, LINK_PLAIN, offsetof(SpotBlock, noise)},
    {"flags", 2, LINK_PLAIN, offsetof(SpotBlock, flags)},
    {"falloff", 9, LINK_PLAIN, offsetof(SpotBlock, falloff)},
    {nullptr, 0, 0, 0},
};

// Equal inner and outer angles give a hard-edged cone. The negative hither and yon ask nextMapView
// to fit those distances to the scene, and a falloff of 1, 0, 0 means no falloff.
ZvStatus create(Proc* proc) {
    return createBlockProc<SpotBlock>(proc, kTable, [](SpotBlock& b) {
        for (float& c : b.color)
            c = 1.0f;
        b.intensity = 1.0f;
        b.inner = 45.0f;
        b.outer = 45.0f;
        b.minBias = 2.0f;
        b.maxBias = 4.0f;
        b.xRes = 256;
        b.yRes = 256;
        b.resFactor = 3.0f;
        b.numSamples = 10;
        b.numEntries = 1024;
        b.hither = -1.0f;
        b.yon = -1.0f;
        b.noise = 0.2f;
        b.falloff[0] = 1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    // The ray case is tested first because its needs already include the one bit that the map case
    // asks for.
    const SpotBlock& b = block<SpotBlock>(proc);
    if ((b.flags & LIGHT_QUERY_RAYS) != 0)
        *needs |= 0x2000 | 0x1000000 | 0x800000;
    else if ((b.flags & LIGHT_QUERY_MAP) != 0)
        *needs |= 0x2000;
    *needs |= 0x1000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

// Clearing the pointer lets this be called again without a second release, and shade reports
// INFO_MISSING while it is null.
void dropBeam(SpotBlock& b) {
    if (b.beam != nullptr) releaseTable(b.beam);
    b.beam = nullptr;
}

// Needs the clamped angles, so clampConeAngles has to run first. The block gets the table only
// once it is complete; on failure the table is released here and b.beam keeps its earlier value.
ZvStatus makeBeam(Proc* proc, SpotBlock& b) {
    LibContext* context = globalsLibContext(proc->owner);
    if (context == nullptr) return INVALID_ARGUMENT;
    // At least one entry, so that beamEntries has something to fill and a count of zero or less
    // does no harm.
    const int32_t n = b.numEntries < 1                 ? 1
                      : b.numEntries > kMaxBeamEntries ? kMaxBeamEntries
                                                       : b.numEntries;
    Table* table = nullptr;
    ZvStatus status = newTable(&table, &context->table, TABLE_IN_MEMORY);
    if (status != 0) return status;
    const int32_t resolution[3] = {n, 1, 1};
    status = createTable(table, TD_BYTE, resolution, ORG_1D, nullptr, 0, nullptr);
    if (status == 0) status = setSample(table, SAMPLE_BILINEAR, nullptr);
    // beamEntries writes straight into the data and shade calls vectorSample directly, so both
    // must exist before the table is accepted.
    if (status == 0 && (table->data == nullptr || table->vectorSample == nullptr))
        status = tableStatus(NOT_SUPPORTED);
    if (status != 0) {
        releaseTable(table);
        return status;
    }
    beamEntries(n, b.innerAngle, b.outerAngle, table->data);
    b.beam = table;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t prepFlags) {
    SpotBlock& b = block<SpotBlock>(proc);
    std::memcpy(b.axis, b.direction, sizeof b.axis);
    const float length =
        std::sqrt(b.axis[0] * b.axis[0] + b.axis[1] * b.axis[1] + b.axis[2] * b.axis[2]);
    // Written so that a NaN length fails as well as a zero one; the division below needs a
    // positive length.
    if (!(length > 0.0f)) return INVALID_VECTOR;
    for (float& c : b.axis)
        c /= length;
    perpendicularUnit(b.axis, b.up);
    // The camera-space values start out equal to the world-space ones until toCamera replaces
    // them.
    std::memcpy(b.camAxis, b.axis, sizeof b.camAxis);
    std::memcpy(b.camUp, b.up, sizeof b.camUp);
    std::memcpy(b.camPos, b.position, sizeof b.camPos);
    std::memcpy(b.current, b.color, sizeof b.current);
    clampConeAngles(b.inner, b.outer, &b.innerAngle, &b.outerAngle);
    b.filterWidth = b.resFactor < 1.0f ? 1.0f : b.resFactor;
    // The side of a square grid near the wanted count: the default of 10 samples has a root of
    // 3.16 and gives a side of 3. Zero or fewer samples give 1.
    b.gridSide = b.numSamples > 0 ? int32_t(std::lround(std::sqrt(float(b.numSamples)))) : 1;
    // What a frame before left goes first.
    freeOccluderCache(&b.occluders);
    dropTable(proc, &b.map, b.sMapName, nullptr);
    // Makes the next shade that uses a map fetch it again, so a map rendered since the last
    // prepare is picked up.
    b.mapFetched = 0;
    b.noData = 0;
    dropBeam(b);
    b.raysPossible = (prepFlags & PREP_SHADOW_RAYS) != 0;
    if (b.raysPossible) {
        const ZvStatus status = makeOccluderCache(&b.occluders, occluderSlots(proc));
        if (status != 0) return status;
    }
    const ZvStatus status = makeBeam(proc, b);
    if (status != 0) return status;
    // Maps must be allowed for this run and also asked for by the light's own flags. toCamera
    // reads this, so prepare has to come first.
    b.useMap = (prepFlags & PREP_SHADOW_MAPS) != 0 && (b.flags & LIGHT_QUERY_MAP) != 0;
    b.useFalloff = b.falloff[0] != 1.0f || b.falloff[1] != 0.0f || b.falloff[2] != 0.0f;
    return 0;
}

ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    if (proc->priv != nullptr) {
        SpotBlock& b = block<SpotBlock>(proc);
        freeOccluderCache(&b.occluders);
        dropBeam(b);
        // The map is dropped by its name, so the name is freed after it.
        status = dropTable(proc, &b.map, b.sMapName, nullptr);
        procFree(b.sMapName);
    }
    cleanupBlockProc(proc);
    return status;
}

// Starts from the world-space values each time, so calls do not accumulate. The view matrix is
// built only when a map will be read through it.
ZvStatus toCamera(Proc* proc, const float* matrix, const float* normalMatrix) {
    SpotBlock& b = block<SpotBlock>(proc);
    transformPoint(matrix, b.position, b.camPos);
    transformDir(normalMatrix, b.axis, b.camAxis);
    transformDir(normalMatrix, b.up, b.camUp);
    if (b.useMap == 0) return 0;
    return getVMatrix(b.view, b.camPos, b.camAxis, b.camUp, 0);
}

// Reads the map and fits the box to it; until both have succeeded the light
// counts as having no map data, so that a fetch that failed (reported once)
// never shadows.
ZvStatus fetchMap(Proc* proc, SpotBlock& b) {
    // Marked before the attempt so that it is made once per prepare. If it fails, that batch
    // returns the error and later batches go on unshadowed.
    b.mapFetched = 1;
    b.noData = 1;
    const ZvStatus status = takeDepthMap(proc, &b.map, b.sMapName);
    if (status != 0) return status;
    // An empty map is no error: noData stays set and the light shines without shadow.
    if (depthMapEmpty(b.map.table)) return 0;
    // The half degree added here must match the field of view set in nextMapView, or lookups would
    // land beside the places where the depths were rendered.
    const ZvStatus fitted = fitMapViewBox(&b.box, *depthMapInfo(b.map.table), b.outerAngle + 0.5f);
    if (fitted == 0) b.noData = 0;
    return fitted;
}

float mapFraction(SpotBlock& b, const PreparedShadowFilter& filter, const float p[3],
                  int16_t* random) {
    // Returns the shadowed share, 0 for fully lit and 1 for fully dark, as shade multiplies by one
    // minus it. Points behind the light count as dark, and a depth of exactly zero returns early
    // because it cannot be divided by.
    float q[3];
    transformPoint(b.view, p, q);
    if (q[2] < 0.0f) return 1.0f;
    if (q[2] == 0.0f) return 0.0f;
    // The perspective divide comes first; the fitted box then scales and shifts the result to map
    // coordinates.
    const float x = q[0] / q[2] * b.box.scale[0] + b.box.offset[0];
    const float y = q[1] / q[2] * b.box.scale[1] + b.box.offset[1];
    return shadowFraction(b.map.table, *depthMapInfo(b.map.table), filter, x, y, q[2], random);
}

void setAll(float* c, float r, float g, float bl, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = bl;
    c[3] = a;
}

// Finds the beam strength of the whole batch first, then takes one of three paths: depth map,
// shadow rays or no shadow. The map wins when both are possible. An error return leaves the rest
// of the batch unwritten.
ZvStatus shade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    SpotBlock& b = block<SpotBlock>(proc);
    auto* colors = static_cast<float*>(out);
    if (n > LIGHT_SAMPLES) n = LIGHT_SAMPLES;
    float scale[4];
    // Beam values run from 0 to 255, so dividing here brings a full beam with a colour of 1 out as
    // 1.
    for (int k = 0; k < 4; ++k)
        scale[k] = b.current[k] / 255.0f;
    float a[LIGHT_SAMPLES], beam[LIGHT_SAMPLES];
    for (int32_t i = 0; i < n; ++i) {
        const float* l = b.dirs[i];
        // Turns the cosine range -1 to 1 into the table's 0 to 1. As the directions point back at
        // the light, a sample on the axis has a cosine of -1 and reads the start of the table; one
        // 60 degrees off gives -0.5 and so 0.25.
        a[i] = (b.camAxis[0] * l[0] + b.camAxis[1] * l[1] + b.camAxis[2] * l[2]) / 2.0f + 0.5f;
    }
    if (b.beam == nullptr) return INFO_MISSING;
    b.beam->vectorSample(b.beam, a, nullptr, beam, n);

    // Both shadow paths read positions and normals, so without them the batch falls through to the
    // plain beam.
    const bool samples = ctx != nullptr && ctx->positions != nullptr && ctx->normals != nullptr;
    // Positive when the surface is turned toward the light.
    auto facing = [&](int32_t i) {
        const float* nrm = ctx->normals + 3 * i;
        const float* l = b.dirs[i];
        return nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2];
    };
    ZvStatus status = 0;
    if (b.useMap != 0 && samples) {
        // Left until the first batch that needs it, so the map may be rendered after prepare.
        if (b.mapFetched == 0) status = fetchMap(proc, b);
        if (status != 0) return status;
        LibContext* context = globalsLibContext(proc->owner);
        int16_t spare = 0;
        // The library's shared random word when there is one, otherwise a local word starting at
        // zero.
        int16_t* random = context != nullptr ? &context->magic : &spare;
        const PreparedShadowFilter& filter = keptShadowFilter(
            &b.filter, {b.filterWidth, b.gridSide, b.minBias, b.maxBias, b.noise, false});
        for (int32_t i = 0; i < n; ++i) {
            float* c = colors + 4 * i;
            float f = 0.0f;
            if (b.noData == 0) {
                // Outside the cone both colour and alpha are 0, while a surface turned away inside
                // it gets black with alpha 1. Both cases skip the costly lookup.
                if (beam[i] == 0.0f) {
                    setAll(c, 0, 0, 0, 0);
                    continue;
                }
                // The negated test also sends a NaN to the dark side.
                if (!(facing(i) > 0.0f)) {
                    setAll(c, 0, 0, 0, 1);
                    continue;
                }
                f = mapFraction(b, filter, ctx->positions + 3 * i, random);
            }
            for (int k = 0; k < 4; ++k)
                c[k] = (1.0f - f) * beam[i] * scale[k];
        }
    } else if (b.raysPossible != 0 && (b.flags & LIGHT_QUERY_RAYS) != 0 &&
               (proc->linkFlags & PROC_LINK_BUSY) == 0 && samples) {
        // The batch's own globals come first; the procedure's owner is the fallback.
        RenderGlobals* globals = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
        for (int32_t i = 0; i < n; ++i) {
            float* c = colors + 4 * i;
            if (beam[i] == 0.0f) {
                setAll(c, 0, 0, 0, 0);
                continue;
            }
            if (!(facing(i) > 0.0f)) {
                setAll(c, 0, 0, 0, 1);
                continue;
            }
            const float* p = ctx->positions + 3 * i;
            float dir[3] = {b.camPos[0] - p[0], b.camPos[1] - p[1], b.camPos[2] - p[2]};
            // Measured before dir is made unit length, since the ray needs the true distance to
            // the light.
            const float distance = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            normalizeVectors(dir, 1);
            RayRecord ray{};
            sampleShadowRay(ctx, i, dir, ctx->rays != nullptr ? ctx->rays[i].depth : 0, distance,
                            &ray);
            float dimmed[4];
            // A fresh copy for each sample: the shadow cast dims it in place, and scale must stay
            // whole for the next one.
            std::memcpy(dimmed, scale, sizeof dimmed);
            status = castLightShadow(globals, &b.occluders,
                                     occluderSlot(proc, sampleRayLevel(ctx, i)), ray, dimmed);
            if (status != 0) return status;
            for (int k = 0; k < 4; ++k)
                c[k] = beam[i] * dimmed[k];
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                colors[4 * i + k] = beam[i] * scale[k];
    }
    // Applied last, so it weakens the shadowed and unshadowed results alike.
    if (b.useFalloff != 0 && ctx != nullptr && ctx->positions != nullptr)
        ::falloff(b.camPos, ctx, n, colors, b.falloff);
    return 0;
}

// Keeps the first direction along with the colour, as restoreColor puts both back. Only one pair
// is held, so a second save replaces the first.
ZvStatus saveColor(Proc* proc, ShdrContext* /*ctx*/, const float rgba[4]) {
    SpotBlock& b = block<SpotBlock>(proc);
    std::memcpy(b.saved, rgba, sizeof b.saved);
    std::memcpy(b.savedDir, b.dirs[0], sizeof b.savedDir);
    return 0;
}

ZvStatus restoreColor(Proc* proc, ShdrContext* /*ctx*/, float rgba[4]) {
    SpotBlock& b = block<SpotBlock>(proc);
    std::memcpy(rgba, b.saved, sizeof b.saved);
    std::memcpy(b.dirs[0], b.savedDir, sizeof b.savedDir);
    return 0;
}

// Without this reset nextMapView would go on answering that no view is left.
ZvStatus beginMap(Proc* proc) {
    block<SpotBlock>(proc).viewCount = 0;
    return 0;
}

// The near and far distances of the map camera fitted to the main view and
// the scene's box.
ZvStatus fitDistances(Proc* proc, const SpotBlock& b, const Camera* main,
                      const OutputSpec* mainOutput, float* nearOut, float* farOut) {
    // v takes world space to the main camera's space: the camera's own matrix if it has one, else
    // one built from its eye and axes, else the identity.
    float v[16];
    if (main != nullptr && (main->flags & CAMERA_OWN_MATRIX) != 0) {
        std::memcpy(v, main->matrix, sizeof v);
    } else if (main != nullptr) {
        const ZvStatus status =
            getVMatrix(v, main->eye, main->second, main->up, (main->flags & 1) != 0 ? 0 : 1);
        if (status != 0) return status;
    } else {
        matIdentity(v);
    }
    float vn[16];
    adjunct(v, vn);
    float eye[3], axis[3], up[3];
    // The light is moved into the main camera's space, because that is where the frustum corners
    // lie.
    transformPoint(v, b.position, eye);
    transformDir(vn, b.axis, axis);
    transformDir(vn, b.up, up);
    float l[16];
    ZvStatus status = getVMatrix(l, eye, axis, up, 0);
    if (status != 0) return status;
    float w[16];
    // First v, then l: w takes world-space points straight to the light's view, which the scene's
    // box needs.
    matMultiply(v, l, w);
    float e = 0.0f, f = 0.0f;
    if (main != nullptr && mainOutput != nullptr) {
        float corners[8][3];
        frustumCorners(main, mainOutput, corners);
        for (int k = 0; k < 8; ++k) {
            float q[3];
            transformPoint(l, corners[k], q);
            // Over the eight corners f becomes the depth of the farthest one, the limit of what
            // the main view can see.
            if (k == 0 || q[2] > f) f = q[2];
            if (k == 0) e = q[2];
        }
    }
    const Renderer* renderer = globalsRenderer(proc->owner);
    const InstMarker* root = renderer != nullptr ? renderer->rootInstance : nullptr;
    // No root instance counts as infinite. Such a scene or a sphere gives no box to fit, so the
    // caller must supply both distances instead.
    const int32_t kind = root != nullptr ? root->bound.kind : BOUND_INFINITE;
    if (kind == BOUND_SPHERE || kind == BOUND_INFINITE) return ROOT_EXTENT_REQUIRED;
    if (kind == BOUND_BOX) {
        Bound bound = root->bound;
        status = transformBound(root->localMatrix, &bound);
        // When v was built from the eye and axes it does not contain the camera's matrix, so the
        // matrix is applied to the box here.
        const bool pre = main != nullptr && (main->flags & CAMERA_PRE_MATRIX) != 0 &&
                         (main->flags & CAMERA_OWN_MATRIX) == 0;
        if (status == 0 && pre) status = transformBound(main->matrix, &bound);
        if (status != 0) return status;
        const float* bx = bound.values;
        float smallest = 0.0f, largest = 0.0f;
        for (int k = 0; k < 8; ++k) {
            // The three bits of k choose the low or high value on each axis; k = 5 takes the high
            // x, the low y and the high z.
            const float c[3] = {bx[(k & 1) ? 3 : 0], bx[(k & 2) ? 4 : 1], bx[(k & 4) ? 5 : 2]};
            float q[3];
            transformPoint(w, c, q);
            if (k == 0 || q[2] < smallest) smallest = q[2];
            if (k == 0 || q[2] > largest) largest = q[2];
        }
        // The near distance comes from the box, the far one from whichever ends sooner. A frustum
        // reaching 100 and a box from 3 to 40 give 3 and 40.
        e = smallest;
        if (largest < f) f = largest;
    }
    // A near distance must be positive even when the light stands inside the box. A far distance
    // of 8 gives 0.08; one above 10, or none, gives 5.
    if (e <= 0.0f) e = (f <= 0.0f || f > 10.0f) ? 5.0f : f * 0.01f;
    // Keeps far from falling below near: a near of 4 with a far of 3 makes far 5.
    if (f <= 0.0f || f < e) f = e + 1.0f;
    *nearOut = e;
    *farOut = f;
    return 0;
}

// Describes one map view per call and returns 1 once there are no more. A spot has a single view,
// along its axis.
ZvStatus nextMapView(Proc* proc, Camera* camera, OutputSpec* output, char* mapName,
                     const Camera* rendererCamera, const OutputSpec* rendererOutput) {
    SpotBlock& b = block<SpotBlock>(proc);
    if (b.viewCount >= 1) return 1;
    float nearD = b.hither, farD = b.yon;
    // Fitting is skipped when both distances are given, so such a light works even with a scene
    // that has no finite box. If one is given, only the other is replaced.
    if (b.hither < 0.0f || b.yon < 0.0f) {
        float e = 0.0f, f = 0.0f;
        const ZvStatus status = fitDistances(proc, b, rendererCamera, rendererOutput, &e, &f);
        if (status != 0) return status;
        if (b.hither < 0.0f) nearD = e;
        if (b.yon < 0.0f) farD = f;
    }
    if (camera != nullptr) {
        camera->type = CAMERA_PERSPECTIVE;
        // With this flag `second` is read as a direction rather than a point, which is why the
        // axis can go in as it is.
        camera->flags = 1;
        std::memcpy(camera->eye, b.position, sizeof camera->eye);
        std::memcpy(camera->second, b.axis, sizeof camera->second);
        camera->third[0] = 0.0f;
        camera->third[1] = 0.0f;
        camera->third[2] = 1.0f;
        std::memcpy(camera->up, b.up, sizeof camera->up);
        // Slightly wider than the cone, so its edge has depths around it to filter; fetchMap fits
        // its box to the same angle.
        camera->fov = b.outerAngle + 0.5f;
        camera->viewSize = 0.0f;
        camera->nearDist = nearD;
        camera->farDist = farD;
        mapCameraMatrix(camera, rendererCamera);
    }
    fillMapOutput(output, b.xRes, b.yRes, rendererOutput);
    copyMapName(mapName, b.sMapName);
    // Counted only after success, so a failed call does not use up the view.
    ++b.viewCount;
    return 0;
}

ZvStatus endMap(Proc* /*proc*/) {
    return 0;
}

// The registration happens as this constant is initialised; a zero status makes it true.
[[maybe_unused]] const bool kRegistered =
    registerProcClass("spot", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shade;
                          o.lightDir = pointLightDir<SpotBlock>;
                          o.toCamera = toCamera;
                          o.resetColor = lightResetColor<SpotBlock>;
                          o.attenuate = lightAttenuate<SpotBlock, OpaqueShadow::AllZero>;
                          o.query = lightQuery<SpotBlock>;
                          o.saveColor = saveColor;
                          o.restoreColor = restoreColor;
                          o.beginMap = beginMap;
                          o.nextMapView = nextMapView;
                          o.endMap = endMap;
                      })) == 0;

} // namespace

// Outer is compared with the inner angle after that was clamped, so the order matters: 200 and 30
// come out as 160 and 160.
void clampConeAngles(float inner, float outer, float* innerOut, float* outerOut) {
    if (inner < 0.0f) inner = 0.0f;
    if (inner > 160.0f) inner = 160.0f;
    if (outer < inner)
        outer = inner;
    else if (outer > 160.0f)
        outer = 160.0f;
    *innerOut = inner;
    *outerOut = outer;
}

// Entry i stands for an angle t off the axis where i = n * (1 - cos t) / 2, the same mapping shade
// uses for its lookup. Entries are therefore spaced evenly in cosine, not in angle.
void beamEntries(int32_t n, float inner, float outer, uint8_t* entries) {
    const float fn = float(n);
    // The cone angles are full widths, so half of each is used. With 1024 entries, an inner angle
    // of 90 gives e = 149.96 and an outer one of 120 gives f = 256.
    const float e = fn - fn * (std::cos(inner / 2.0f * kDegrees) + 1.0f) / 2.0f;
    const float f = fn - fn * (std::cos(outer / 2.0f * kDegrees) + 1.0f) / 2.0f;
    // Rounded up so that every index below e is full: 149.96 makes entries 0 to 149 full.
    const int32_t full = e > 0.0f ? int32_t(std::ceil(e)) : 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i < full) {
            entries[i] = 255;
        } else if (float(i) < f && f > e) {
            // A straight ramp from 255 at e down to 0 at f; in the same example entry 200 gets
            // 134. With equal angles no entry comes here, so the divisor is never zero.
            const float value = 255.0f - (float(i) - e) * 255.0f / (f - e);
            // Clamped before the conversion, because a float outside a byte's range has no defined
            // result.
            entries[i] = value <= 0.0f ? 0 : value >= 255.0f ? 255 : uint8_t(value);
        } else {
            entries[i] = 0;
        }
    }
}
