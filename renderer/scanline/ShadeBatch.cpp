// The shading batch and the shading pipeline.
#include "renderer/scanline/ShadeBatch.h"

#include <cmath>
#include <cstring>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/Prim.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/system/ZbVector.h"

namespace {

// Bits of procState: prepareOne skips a procedure with either of the first two, usable refuses one
// in error, and the last keeps the atmosphere off a surface.
constexpr int32_t kPrepared = 1;
constexpr int32_t kInError = 4;
constexpr int32_t kNoAtmosphere = 8;
// Renderer flags: distances in hit records, reflected second vectors.
constexpr int16_t kHitDistances = 0x20;
constexpr int16_t kReflectDirections = 0x4000;

// A non-null result implies a renderer, which shadeBatch relies on when it reads the renderer's
// flags.
ShdrContext* contextOf(const Skeleton* s) {
    return s->renderer != nullptr ? s->renderer->shdrContext : nullptr;
}

void normalise(float* v, int32_t n) {
    vecNormalizeEach(v, n);
}

// Perspective rays start at the camera origin, so a camera-space position is also its ray's
// direction: (3, 0, 4) becomes (0.6, 0, 0.8). The positions must therefore be unprojected first.
void fillEyeRays(ShdrContext* ctx, int32_t n, bool perspective) {
    for (int32_t i = 0; i < n; ++i) {
        RayRecord& ray = ctx->rays[i];
        std::memset(&ray, 0, sizeof(ray));
        if (perspective) {
            float d[3];
            for (int c = 0; c < 3; ++c) {
                d[c] = ctx->positions[3 * i + c];
                // Flushes tiny components, negative zero included, to plain zero before the vector
                // is normalised.
                if (d[c] > -1e-15f && d[c] < 1e-15f) d[c] = 0.0f;
            }
            normalise(d, 1);
            std::memcpy(ray.direction, d, sizeof(d));
        } else {
            // Orthographic rays are parallel, so the position plays no part.
            ray.direction[2] = 1.0f;
        }
        ray.weight = 1.0f;
    }
}

void fillHitRecords(ShdrContext* ctx, Prim* const* surfaces, int32_t n, int32_t single,
                    bool distances) {
    for (int32_t i = 0; i < n; ++i) {
        HitRecord& hit = ctx->hits[i];
        std::memset(&hit, 0, sizeof(hit));
        const float* p = ctx->positions + 3 * i;
        std::memcpy(hit.point, p, 3 * sizeof(float));
        // With single set, every sample belongs to the first surface and the array needs just one
        // entry; otherwise it needs one per sample.
        hit.prim = surfaces != nullptr ? surfaces[single != 0 ? 0 : i] : nullptr;
        // The distance is from the camera origin, so (3, 0, 4) gives 5. It needs unprojected
        // positions as well.
        hit.distance = distances ? std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) : 0.0f;
    }
}

// The uv footprint of each sample from its neighbours one pixel right and on
// the previous line, in perspective first brought to camera space by their
// own depths.
void textureFootprint(const ClipInfo* ci, ShdrContext* ctx, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* right = ctx->uvRight + 2 * i;
        float* down = ctx->uvDown + 2 * i;
        // The samples' own uv were already scaled in shadeBatch, so only the neighbours are
        // brought over here. They are scaled in place, and a second call on the same batch would
        // scale them twice.
        if (ci->perspective) {
            const float* inv = ci->inverse;
            const float fr = inv[2] / (ctx->depthRight[i] - inv[5]) * ci->factorScale;
            const float fd = inv[2] / (ctx->depthDown[i] - inv[5]) * ci->factorScale;
            right[0] *= fr;
            right[1] *= fr;
            down[0] *= fd;
            down[1] *= fd;
        }
        const float* uv = ctx->uv + 2 * i;
        // Sum of the absolute steps to both neighbours: u 0.50 with 0.52 to the right and 0.47 on
        // the previous line gives 0.02 + 0.03 = 0.05.
        ctx->footprints[2 * i] = std::fabs(right[0] - uv[0]) + std::fabs(uv[0] - down[0]);
        ctx->footprints[2 * i + 1] = std::fabs(right[1] - uv[1]) + std::fabs(uv[1] - down[1]);
    }
}

// The second vectors as mirror directions of the eye rays about the normals.
void reflectDirections(ShdrContext* ctx, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float* nv = ctx->normals + 3 * i;
        const float* dv = ctx->rays[i].direction;
        float* out = ctx->reflections + 3 * i;
        // A ray that already runs along the normal's side is kept unchanged. Otherwise it is
        // mirrored: direction (0.6, 0, 0.8) and normal (0, 0, -1) give d = -0.8 and the result
        // (0.6, 0, -0.8). The formula holds only for unit normals.
        const float d = nv[0] * dv[0] + nv[1] * dv[1] + nv[2] * dv[2];
        for (int c = 0; c < 3; ++c)
            out[c] = d >= 0.0f ? dv[c] : dv[c] - 2.0f * d * nv[c];
    }
}

bool usable(const Proc* proc) {
    const SpanShadingHooks& h = spanShadingHooks();
    return proc != nullptr && (h.procState(proc) & kInError) == 0 && h.procCanShade(proc);
}

// A procedure in error also answers 0, so the batch goes on and shadeBatch turns to the error
// procedure instead of stopping.
ZvStatus prepareOne(Proc* proc, ShdrContext* ctx) {
    if (proc == nullptr) return 0;
    const SpanShadingHooks& h = spanShadingHooks();
    if ((h.procState(proc) & (kPrepared | kInError)) != 0) return 0;
    return h.prepareProc(proc, ctx);
}

Proc* errorProcOf(const Skeleton* s) {
    if (s->errorProc != nullptr) return s->errorProc;
    return s->renderer != nullptr ? s->renderer->errorProc : nullptr;
}

Proc* atmosphereOf(const Skeleton* s) {
    return s->atmosphereSlot != nullptr ? *s->atmosphereSlot : nullptr;
}

} // namespace

// The batch's life.
ZvStatus openBatch(Skeleton* s) {
    // Opening twice keeps the existing batch and its contents.
    if (s->batch != nullptr) return 0;
    auto* b = static_cast<ShadingBatch*>(allocBytes(sizeof(ShadingBatch)));
    if (b == nullptr) return NO_MEMORY;
    std::memset(b, 0, sizeof(*b));
    s->batch = b;
    return 0;
}

void closeBatch(Skeleton* s) {
    freeBytes(s->batch);
    s->batch = nullptr;
}

// Clears the counts and remembered state but keeps the memory, so the batch can be filled again
// without an allocation.
void resetShdrBatch(Skeleton* s) {
    ShadingBatch* b = s->batch;
    if (b != nullptr) {
        b->runsUsed = 0;
        b->lights = LightSet{nullptr, 0};
        b->layout = 0;
        b->needs = 0;
        b->proc = nullptr;
        b->chunkCount = 0;
        b->lastLightList = nullptr;
        b->lastN = 0;
    }
    ShdrContext* ctx = contextOf(s);
    if (ctx != nullptr) {
        ctx->sampleCount = 0;
        ctx->itemCount = 0;
    }
}

ZvStatus layoutShdrContext(Skeleton* s, int32_t layout, int32_t n) {
    ShdrContext* ctx = contextOf(s);
    if (ctx == nullptr) return NO_MEMORY;
    // Positions and colour pairs are added to any layout because shadeBatch uses both arrays
    // without a null test.
    return sizeShdrContext(ctx, layout | VAR_POSITION | VAR_COLOR_PAIRS, n);
}

// The error procedure is not prepared here; shadeBatch does that when it first needs it.
ZvStatus prepareSpanProcs(Skeleton* s, Proc* procedure) {
    ShdrContext* ctx = contextOf(s);
    ZvStatus status = prepareOne(procedure, ctx);
    if (status != 0) return status;
    return prepareOne(atmosphereOf(s), ctx);
}

// The pipeline.
ZvStatus shadeBatch(Skeleton* s, Proc* procedure, Prim* const* surfaces, int32_t layout,
                    ShadedRun* runs, int32_t n, int32_t single) {
    Renderer* r = s->renderer;
    ShdrContext* ctx = contextOf(s);
    ClipInfo* ci = s->clipInfo;
    if (ctx == nullptr || ci == nullptr || n <= 0) return 0;
    // Samples beyond the context's arrays are not shaded and their runs stay unwritten, so callers
    // should keep n within the capacity.
    if (n > ctx->capacity) n = ctx->capacity;
    const SpanShadingHooks& h = spanShadingHooks();
    const bool rayTracing = (r->flags & RENDERER_FLAG_RAY_TRACE) != 0;
    ZvStatus status = 0;
    // Ray tracing needs camera-space positions even when the layout does not ask for them.
    const bool unprojected = (layout & VAR_POSITION) != 0 || rayTracing;
    if (unprojected) {
        status = unprojectPoints(ci, ctx->positions, n);
        if (status != 0) return status;
    }
    if ((layout & VAR_RAYS) != 0 && ctx->rays != nullptr) fillEyeRays(ctx, n, ci->perspective != 0);
    if ((layout & VAR_HITS) != 0 && ctx->hits != nullptr)
        fillHitRecords(ctx, surfaces, n, single, (r->flags & kHitDistances) != 0);
    r->globals.perspective = ci->perspective;
    if (ci->perspective != 0 && (layout & (VAR_UV | VAR_COLOR)) != 0) {
        // The scalings below receive the clip info but not the positions, so one of the two
        // unprojections has to come first. Depths alone are enough when nobody needs full points.
        if (!unprojected) {
            status = unprojectZs(ci, ctx->positions, n);
            if (status != 0) return status;
        }
        if ((layout & VAR_UV) != 0 && ctx->uv != nullptr) scaleByInvW2(ci, ctx->uv, n);
        if ((layout & VAR_COLOR) != 0 && ctx->colors != nullptr) scaleByInvW3(ci, ctx->colors, n);
    }
    // Has to follow the uv scaling above, or the differences would mix scaled and unscaled
    // coordinates.
    if ((layout & VAR_UV) != 0 && (layout & VAR_FOOTPRINT) != 0 && ctx->uvRight != nullptr &&
        ctx->footprints != nullptr)
        textureFootprint(ci, ctx, n);
    if ((layout & 0x800) != 0) {
        status = shadingHooks().sampleLights(ctx, 0, n);
        if (status != 0) return status;
    }
    // Comes before the reflections, which need unit normals.
    if ((layout & VAR_NORMAL) != 0 && ctx->normals != nullptr) normalise(ctx->normals, n);
    if ((layout & VAR_REFLECT) != 0 && ctx->reflections != nullptr) {
        if ((r->flags & kReflectDirections) != 0 && ctx->rays != nullptr && ctx->normals != nullptr)
            reflectDirections(ctx, n);
        else
            normalise(ctx->reflections, n);
    }
    if ((layout & VAR_TANGENTS) != 0 && ctx->tangentsU != nullptr) {
        normalise(ctx->tangentsU, n);
        normalise(ctx->tangentsV, n);
    }

    // If neither the procedure nor the fallback can run, the samples come out as zero colour and
    // zero transmission, not as leftovers of the last batch.
    std::memset(ctx->colorPairs, 0, sizeof(float) * 8 * static_cast<size_t>(n));
    if (usable(procedure)) {
        status = h.runProc(procedure, ctx, n);
        if (status != 0) return status;
        // The atmosphere works on the colour pairs the surface has just written, so it must run
        // second. It is not applied over the error procedure.
        Proc* atmosphere = atmosphereOf(s);
        if (usable(atmosphere) && (h.procState(procedure) & kNoAtmosphere) == 0) {
            status = h.runProc(atmosphere, ctx, n);
            if (status != 0) return status;
        }
    } else {
        Proc* fallback = errorProcOf(s);
        status = prepareOne(fallback, ctx);
        if (status != 0) return status;
        if (usable(fallback)) {
            status = h.runProc(fallback, ctx, n);
            if (status != 0) return status;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        // Eight floats per sample, colour then transmission: sample 2 has its colour at 16 and its
        // transmission at 20.
        const float* pair = ctx->colorPairs + 8 * static_cast<size_t>(i);
        std::memcpy(runs[i].color, pair, 4 * sizeof(float));
        std::memcpy(runs[i].transmit, pair + 4, 4 * sizeof(float));
    }
    return 0;
}
