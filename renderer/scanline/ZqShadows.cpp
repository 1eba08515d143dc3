// Shadow-volume faces of an instance: the light-facing caster polygons, the
// near-plane caps and the sides, each finished into a PolyList.
#include "renderer/scanline/ZqShadows.h"

#include <cstring>
#include <initializer_list>

#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimShader.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadowVolumeHooks.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/core/Vertex.h"
#include "renderer/scanline/GrowArray.h"
#include "renderer/scanline/ShadowCaps.h"
#include "renderer/scanline/ShadowDesc.h"
#include "renderer/scanline/ShadowDescList.h"
#include "renderer/scanline/ShadowEdges.h"
#include "renderer/scanline/ShadowNearCap.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMemory.h"

namespace {

// A polygon flag that keeps the polygon out of the casters.
constexpr int32_t kPolyNoShadow = 0x2;
// The needs bit of a one-sided surface.
constexpr int32_t kNeedsOneSided = 0x8;
// Floats per vertex in a builder's vertex array. The position is the first three, so readers step
// by 6 and copy 3.
constexpr int32_t kBuilderFloats = 6;

// A counted buffer that grows and frees itself.
template <typename T> class Buffer {
  public:
    Buffer() = default;
    // Copying is barred because two buffers holding one pointer would both free it.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (data_ != nullptr) freeBytes(data_);
    }
    // Room for n items (at least one); null when out of memory.
    T* room(int64_t n) {
        // Asking for at least one item keeps an empty request from looking like a memory failure,
        // since null is the only failure signal.
        if (n < 1) n = 1;
        // The count is narrowed to 32 bits below. A request for 3 floats for each of 800,000,000
        // vertices is 2,400,000,000 items and is refused here rather than wrapping.
        if (n > 0x7FFFFFFF) return nullptr;
        return growArray(data_, room_, int32_t(n), int32_t(n), int32_t(n)) ? data_ : nullptr;
    }

  private:
    T* data_ = nullptr;
    int32_t room_ = 0;
};
using Floats = Buffer<float>;

// Everything one instance's pass works on.
struct ShadowPass {
    Renderer* renderer;
    InstMarker* instance;
    LightSet lights;
    ShdrContext* ctx;
    float nearZ;
    float h;
    ShadowDescList descriptions;
    // Filled at the end of ZqShdCapPL and read by the cap and side steps, so those must run after
    // it.
    int32_t* lightOfDescription; // per description
    VolumeBuilder builders[VOLUME_FACE_KINDS];
    // capDirection receives no description, so ZqShdClpPL sets this before each polygon's caps are
    // built.
    int32_t light; // the light of the polygon being capped
};

// Turns a failure into the error handler's verdict: 0 means carry on, anything else ends the pass.
// A terminate status goes back unchanged, without reaching the handler.
ZvStatus report(ShadowPass* pass, ZvStatus status) {
    if (isTerminate(status)) return status;
    return errorHandler(status | SHADOW_ERROR, pass->renderer->globals.libContext, nullptr);
}

ZvStatus directionTo(ShadowPass* pass, int32_t light, const float* point, float* direction) {
    return shadowVolumeHooks().lightDirAt(pass->lights, light, pass->ctx, point, direction);
}

// Callback for buildSideQuads. An edge knows only its description, so the light is looked up
// through lightOfDescription, and an index outside the list is refused before the lookup.
ZvStatus edgeDirection(void* data, int32_t description, const float* point, float* direction) {
    auto* pass = static_cast<ShadowPass*>(data);
    if (description < 0 || description >= pass->descriptions.count) return INVALID_ARGUMENT;
    return directionTo(pass, pass->lightOfDescription[description], point, direction);
}

// Callback for nearPlaneCap; data is the ShadowPass, whose light field names the light in use.
ZvStatus capDirection(void* data, const float* point, float* direction) {
    auto* pass = static_cast<ShadowPass*>(data);
    return directionTo(pass, pass->light, point, direction);
}

// Callback that shadowDescsFirstLight is given to get a surface's shadow colour; data is the
// ShadowPass.
ZvStatus surfaceColor(void* data, int32_t surface, float* rgba) {
    auto* pass = static_cast<ShadowPass*>(data);
    return shadowVolumeHooks().shadowColorOf(pass->instance->surfaceList, &pass->renderer->globals,
                                             surface, rgba);
}

// The caster's camera-space positions, 3 floats each; null when out of memory.
const float* casterPositions(const Prim* prim, Floats* buffer, int32_t* count) {
    const auto* data = static_cast<const PolyData*>(prim->data);
    *count = data->vertexCount;
    // The result points into the buffer, so it holds only until the buffer's next use.
    float* out = buffer->room(3 * int64_t(data->vertexCount));
    if (out == nullptr) return nullptr;
    // A polygon without usable vertices yields count 0 with a non-null pointer, which lets the
    // caller tell it from running out of memory.
    if (data->vertices == nullptr || data->floatsPerVertex < 3) {
        *count = 0;
        return out;
    }
    // Source vertices are floatsPerVertex apart while the output is packed. With 8 floats per
    // vertex, vertex 2 is read at float 16 and written at float 6.
    PrimXform xform;
    primXformOf(prim, &xform);
    for (int32_t i = 0; i < data->vertexCount; ++i)
        xformPoint(xform.pointMatrix, data->vertices + int64_t(i) * data->floatsPerVertex,
                   out + 3 * int64_t(i));
    return out;
}

// The light-facing caster polygons under every light that casts volumes,
// with the description list.
ZvStatus ZqShdCapPL(ShadowPass* pass, const CasterSet* casters) {
    Buffer<int32_t> surfaceBuffer;
    int32_t* surfaces = surfaceBuffer.room(casters->count);
    if (surfaces == nullptr) return NO_MEMORY;
    // One surface per caster, in caster order; the description list is built from these when the
    // first casting light is met.
    for (int32_t c = 0; c < casters->count; ++c)
        surfaces[c] = static_cast<const PolyData*>(casters->prims[c]->data)->attribute;
    const int32_t surfaceCount = shadowVolumeHooks().surfaceCount(pass->instance->surfaceList);

    Floats positionBuffer;
    // Counts only the lights that cast volumes, while i is the place in the light set. If lights 0
    // and 2 cast and light 1 does not, i is 0 then 2 but nth is 0 then 1. Descriptions are looked
    // up by nth, light directions by i.
    int32_t nth = 0;
    for (int32_t i = 0; i < pass->lights.count; ++i) {
        if (!shadowVolumeHooks().castsVolumes(pass->lights, i)) continue;
        ZvStatus status = nth == 0
                              ? shadowDescsFirstLight(&pass->descriptions, surfaces, casters->count,
                                                      surfaceCount, surfaceColor, pass, i)
                              : shadowDescsNextLight(&pass->descriptions, i);
        if (status != 0) return status;
        for (int32_t c = 0; c < casters->count; ++c) {
            Prim* prim = casters->prims[c];
            const auto* data = static_cast<const PolyData*>(prim->data);
            if ((data->polyFlags & kPolyNoShadow) != 0) continue;
            int32_t count = 0;
            const float* positions = casterPositions(prim, &positionBuffer, &count);
            if (positions == nullptr) return NO_MEMORY;
            float normal[3], centroid[3], light[3] = {0, 0, 0};
            status = casterPolygon(positions, count, 3, normal, centroid);
            // The polygon is judged by the light's direction at its centroid alone, so it is taken
            // or skipped as a whole.
            if (status == 0) status = directionTo(pass, i, centroid, light);
            // A polygon whose geometry or light direction fails is reported, and if the handler
            // answers 0 only that polygon is left out for this light.
            if (status != 0) {
                status = report(pass, status);
                if (status != 0) return status;
                continue;
            }
            int32_t needs = 0;
            // When the shader's needs cannot be read, the surface counts as not one-sided and the
            // pass goes on.
            if (primShaderNeeds(pass->renderer, prim, data->attribute, &needs) != 0) needs = 0;
            const CasterFacing facing = casterFacing(
                light, normal, (prim->flags & PRIM_REVERSED) != 0, (needs & kNeedsOneSided) != 0);
            if (facing == CasterFacing::Skipped) continue;
            const bool reversed = facing == CasterFacing::Reversed;
            // The normal is turned round here, and the reversed argument tells addVolumePolygon
            // that the positions are still in their original order.
            if (reversed)
                for (float& n : normal)
                    n = -n;
            status =
                addVolumePolygon(&pass->builders[VOLUME_LIGHT_FACING], positions, count, normal,
                                 shadowDescIndex(&pass->descriptions, data->attribute, nth),
                                 data->polyFlags, reversed);
            if (status != 0) return status;
        }
        ++nth;
    }
    // Each description's light, read once.
    const int32_t n = pass->descriptions.count;
    // At least one entry is allocated, so null means out of memory even when no light cast and the
    // list is empty.
    pass->lightOfDescription =
        static_cast<int32_t*>(allocBytes(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
    if (pass->lightOfDescription == nullptr) return NO_MEMORY;
    for (int32_t d = 0; d < n; ++d)
        pass->lightOfDescription[d] = descLight(pass->descriptions.texts[d]);
    return 0;
}

// The positions of a built polygon, 3 floats each.
const float* builtPositions(const VolumeBuilder* b, const VolumePolygon& p, Floats* buffer) {
    float* out = buffer->room(3 * int64_t(p.vertexCount));
    if (out == nullptr) return nullptr;
    // p.first counts vertices, not floats: with first 10, vertex k = 1 starts at float 6 * 11 =
    // 66.
    for (int32_t k = 0; k < p.vertexCount; ++k)
        std::memcpy(out + 3 * k, b->vertices + kBuilderFloats * (int64_t(p.first) + k),
                    3 * sizeof(float));
    return out;
}

// The caps on the near plane, forward and backward, of every light-facing
// polygon.
ZvStatus ZqShdClpPL(ShadowPass* pass) {
    const VolumeBuilder* caps = &pass->builders[VOLUME_LIGHT_FACING];
    Floats positionBuffer, capBuffer;
    for (int32_t i = 0; i < caps->polygonCount; ++i) {
        const VolumePolygon p = caps->polygons[i];
        // The description indexes lightOfDescription on the next line, so it must lie inside the
        // list.
        if (p.description < 0 || p.description >= pass->descriptions.count) return INVALID_ARGUMENT;
        pass->light = pass->lightOfDescription[p.description];
        const float* positions = builtPositions(caps, p, &positionBuffer);
        // Room for the cap's vertices is four times the polygon's: a triangle gets 12 vertices, or
        // 36 floats.
        const int32_t room = 4 * p.vertexCount;
        float* cap = capBuffer.room(3 * int64_t(room));
        if (positions == nullptr || cap == nullptr) return NO_MEMORY;
        // Both directions share the cap array, so each cap must be copied into its builder before
        // the next is made.
        for (const bool forward : {true, false}) {
            int32_t made = 0;
            float normal[3];
            ZvStatus status = nearPlaneCap(positions, p.vertexCount, capDirection, pass,
                                           pass->nearZ, pass->h, forward, cap, room, &made, normal);
            // Fewer than three vertices enclose no area; such a cap is dropped without an error.
            if (status == 0 && made >= 3)
                status = addVolumePolygon(&pass->builders[VOLUME_NEAR_CAPS], cap, made, normal,
                                          p.description, p.flags);
            if (status != 0) return status;
        }
    }
    return 0;
}

// The side quads of the silhouette edges of the light-facing polygons.
ZvStatus ZqShdVolPL(ShadowPass* pass) {
    const VolumeBuilder* caps = &pass->builders[VOLUME_LIGHT_FACING];
    // From here on failures are carried in status instead of returned, so that the table and the
    // quads are freed at the end on every path.
    EdgeTable table{};
    ZvStatus status = 0;
    for (int32_t i = 0; i < caps->polygonCount && status == 0; ++i) {
        const VolumePolygon& p = caps->polygons[i];
        status = addPolygonEdges(&table, caps->vertices + kBuilderFloats * int64_t(p.first),
                                 p.vertexCount, kBuilderFloats, p.description);
    }
    // An edge's count is signed, and its size is the number of quads allowed for. Counts of 2, -1
    // and 0 make room for 3 quads, and an edge at 0 adds none.
    int64_t total = 0;
    for (int32_t e = 0; e < table.edgeCount; ++e)
        total += table.edges[e].count < 0 ? -int64_t(table.edges[e].count) : table.edges[e].count;
    SideQuad* quads = nullptr;
    if (status == 0 && total > 0) {
        // The limit on the byte size also keeps total within the 32-bit count passed to
        // buildSideQuads.
        quads = total <= 0x7FFFFFFF / int64_t(sizeof(SideQuad))
                    ? static_cast<SideQuad*>(allocBytes(size_t(total) * sizeof(SideQuad)))
                    : nullptr;
        if (quads == nullptr) status = NO_MEMORY;
    }
    int32_t made = 0;
    if (status == 0 && total > 0)
        status = buildSideQuads(&table, pass->h, edgeDirection, pass, quads, int32_t(total), &made);
    // Bounded by total as well as made, so no quad is read past the allocation. Sides carry flags
    // 0, whereas near caps inherit their polygon's flags.
    for (int32_t q = 0; status == 0 && q < made && q < total; ++q)
        status = addVolumePolygon(&pass->builders[VOLUME_SIDES], &quads[q].corners[0][0], 4,
                                  quads[q].normal, quads[q].description, 0);
    if (quads != nullptr) freeBytes(quads);
    freeEdgeTable(&table);
    return status;
}

// Works on a pass that stopped at any step, since ZqShadows zeroes the whole pass first. The
// renderer pointer is left in place, and report still needs it afterwards.
void freePass(ShadowPass* pass) {
    for (VolumeBuilder& b : pass->builders)
        freeVolumeBuilder(&b);
    freeShadowDescs(&pass->descriptions);
    if (pass->lightOfDescription != nullptr) freeBytes(pass->lightOfDescription);
    pass->lightOfDescription = nullptr;
}

} // namespace

// Casters.
ZvStatus addCaster(CasterSet* set, Prim* prim) {
    // Growing comes before taking the reference, so a failure leaves the count unchanged and no
    // reference held. The pass reads each member's data as PolyData, so only polygon primitives
    // belong in the set.
    if (!growArray(set->prims, set->room, set->count + 1, 64, 64)) return NO_MEMORY;
    takeObject(&prim->header);
    set->prims[set->count++] = prim;
    return 0;
}

// Gives back the reference addCaster took on each primitive and leaves an empty set that can be
// filled again.
void releaseCasters(CasterSet* set) {
    for (int32_t i = 0; i < set->count; ++i)
        releaseObject(&set->prims[i]->header);
    if (set->prims != nullptr) freeBytes(set->prims);
    *set = CasterSet{};
}

// The pass.
ZvStatus ZqShadows(Renderer* renderer, InstMarker* instance, const CasterSet* casters, float nearZ,
                   float h, VolumeFaces out[VOLUME_FACE_KINDS]) {
    // Cleared before any return, so the caller finds valid empty faces even when the call fails
    // early.
    for (int32_t k = 0; k < VOLUME_FACE_KINDS; ++k)
        out[k] = VolumeFaces{};
    if (instance == nullptr) return FAILURE;
    const LightSet lights = spanShadingHooks().lightSetOf(instance->lightList);
    // Without lights, surfaces or casters there is no shadow to build; that is success with empty
    // faces, not an error.
    if (lights.count <= 0 || instance->surfaceList == nullptr || casters == nullptr ||
        casters->count == 0)
        return 0;
    ShadowPass pass{};
    pass.renderer = renderer;
    pass.instance = instance;
    pass.lights = lights;
    pass.ctx = renderer->shdrContext;
    pass.nearZ = nearZ;
    pass.h = h;

    ZvStatus status = ZqShdCapPL(&pass, casters);
    // The near caps and sides are both derived from the light-facing polygons, so those must be
    // complete first, and without them there is nothing to derive.
    if (status == 0 && pass.builders[VOLUME_LIGHT_FACING].polygonCount > 0) {
        status = ZqShdClpPL(&pass);
        if (status == 0) status = ZqShdVolPL(&pass);
    }
    const bool perspective = renderer->globals.perspective != 0;
    for (int32_t k = 0; status == 0 && k < VOLUME_FACE_KINDS; ++k)
        status = ZqShdDirPL(&pass.builders[k], &pass.descriptions, perspective, &out[k]);
    freePass(&pass);
    if (status == 0) return 0;
    // A failure can come after some kinds were already finished, so all are released and the
    // caller never gets a partial volume.
    for (int32_t k = 0; k < VOLUME_FACE_KINDS; ++k)
        releaseVolumeFaces(&out[k]);
    // Running out of memory is returned directly, without calling the error handler. The mask
    // compares only the low 16 bits, ignoring whatever is set above them.
    if ((status & 0xFFFF) == NO_MEMORY) return status;
    return report(&pass, status);
}
