// Shadow rays: a walk from the light's sample towards the light that dims
// the light's colour by every surface it passes through and ends at the
// first surface that lets no light through.
#include <cstring>

#include "renderer/core/GridPrim.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/UpdateFF.h"
#include "renderer/procs/HitShading.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/Trace.h"

namespace {

struct PooledContext {
    ShdrContext* ctx;
    ~PooledContext() { giveBackRayContext(ctx); }
};

// What one light entry held for sample 0 before a shadow ray shaded a
// surface with it.
struct KeptLight {
    float dir[3];
    float color[4];
    bool marked; // this walk set the busy mark
};

// The lights of the hit's instance while the hit surface is shaded: each is
// marked busy (so it casts no shadow rays of its own), and its sample-0
// colour (through saveColor) and direction are kept and given back, since
// the entries are shared with the batch that started the shadow ray.
class BusyLights {
  public:
    explicit BusyLights(ShdrContext* ctx) : ctx_(ctx) {}
    ~BusyLights() { release(); }

    ZvStatus mark() {
        const int32_t n = ctx_->lightCount;
        if (n <= 0) return 0;
        kept_ = static_cast<KeptLight*>(procAlloc(sizeof(KeptLight) * size_t(n)));
        if (kept_ == nullptr) return NO_MEMORY;
        for (int32_t e = 0; e < n; ++e) {
            LightEntry& entry = ctx_->lights[e];
            KeptLight& k = kept_[e];
            std::memcpy(k.dir, entry.dirs[0], sizeof k.dir);
            std::memcpy(k.color, entry.colors[0], sizeof k.color);
            Proc* light = entry.proc;
            k.marked = light != nullptr && (light->linkFlags & PROC_LINK_BUSY) == 0;
            if (!k.marked) continue;
            light->linkFlags |= PROC_LINK_BUSY;
            if (light->ops.saveColor != nullptr) {
                const ZvStatus status = light->ops.saveColor(light, ctx_, entry.colors[0]);
                if (status != 0) return status;
            }
        }
        count_ = n;
        return 0;
    }

    ZvStatus release() {
        ZvStatus answer = 0;
        for (int32_t e = 0; e < count_; ++e) {
            LightEntry& entry = ctx_->lights[e];
            const KeptLight& k = kept_[e];
            std::memcpy(entry.dirs[0], k.dir, sizeof k.dir);
            std::memcpy(entry.colors[0], k.color, sizeof k.color);
            Proc* light = entry.proc;
            if (!k.marked) continue;
            if (light->ops.restoreColor != nullptr) {
                const ZvStatus status = light->ops.restoreColor(light, ctx_, entry.colors[0]);
                if (answer == 0) answer = status;
            }
            light->linkFlags &= static_cast<int16_t>(~PROC_LINK_BUSY);
        }
        count_ = 0;
        procFree(kept_);
        kept_ = nullptr;
        return answer;
    }

  private:
    ShdrContext* ctx_;
    KeptLight* kept_ = nullptr;
    int32_t count_ = 0;
};

// The surface's colour pair at a hit of a shadow ray: its intrinsic pair
// when it has one and does not vary, else the pair it shades to.
ZvStatus surfacePair(Renderer* renderer, Prim* prim, RayRecord* ray, HitRecord* hit, Proc* proc,
                     float pair[8]) {
    ZvStatus status = NO_INTRINSIC_COLOR;
    if (proc->ops.getColor != nullptr)
        status = proc->ops.getColor(proc, pair, PROC_COLOR_INTRINSIC);
    if (status != 0 && status != NO_INTRINSIC_COLOR) return status;
    if (status == 0 && (proc->needs & NEEDS_PER_SAMPLE) == 0) return 0;

    PooledContext pooled{takeRayContext(renderer)};
    ShdrContext* ctx = pooled.ctx;
    if (ctx == nullptr) return NO_MEMORY;
    status = fillHitSample(ctx, prim, ray, hit);
    if (status != 0) return status;
    BusyLights busy(ctx);
    status = busy.mark();
    if (status == 0) status = sampleLights(ctx, 0, 1);
    if (status == 0 && canShadeHit(ctx, proc)) {
        const bool wasBusy = (proc->linkFlags & PROC_LINK_BUSY) != 0;
        proc->linkFlags |= PROC_LINK_BUSY;
        status = shadeHit(ctx, proc);
        if (status == 0) status = shadeHitAfterLinks(ctx, proc);
        if (!wasBusy) proc->linkFlags &= static_cast<int16_t>(~PROC_LINK_BUSY);
    }
    const ZvStatus released = busy.release();
    if (status == 0) status = released;
    if (status != 0) return status;
    std::memcpy(pair, ctx->colorPairs, 8 * sizeof(float));
    return 0;
}

void blackOut(float color[4]) {
    color[0] = 0.0f;
    color[1] = 0.0f;
    color[2] = 0.0f;
    color[3] = 1.0f;
}

// A mesh whose every hit blocks all light: its surface is opaque, or gives
// no colour pair to see through (none, or failing), so any hit ends the
// walk black whichever triangle it is.
bool blocksAtAnyHit(const Prim* prim) {
    if (prim->primClass->classId != PRIM_TRIMESH || prim->primClass->intersect != meshIntersect)
        return false;
    const Proc* proc = prim->shader;
    return proc == nullptr || (proc->needs & (NEEDS_TRANSPARENT | NEEDS_OWN_TRANSPARENCY)) == 0 ||
           (proc->state & PROC_IN_ERROR) != 0;
}

// Whether the ray hits any triangle of a prepared mesh, as the mesh's own
// ray test would find: through the cells of the grid that it came from when
// a grid expanded it (its uncounted tree link is then that grid, or the
// grid holding that one), else triangle by triangle up to the first hit.
ZvStatus meshAnyHit(Prim* mesh, const RayRecord* ray, float minimumScale, int32_t* found) {
    ZvStatus status = 0;
    if ((mesh->flags & PRIM_LINK_A_UNCOUNTED) != 0 && mesh->linkA != nullptr) {
        bool handled = false;
        status = gridMeshAnyHit(mesh->linkA, mesh, ray, minimumScale, found, &handled);
        if (handled || status != 0) return status;
    }
    status = meshEnsurePlanes(mesh);
    if (status != 0) return status;
    const auto* data = static_cast<const MeshData*>(mesh->data);
    const auto* frame = static_cast<const MeshFrame*>(mesh->frameData);
    for (int32_t t = 0; t < data->triangleCount; ++t) {
        MeshTriangleHit h;
        if (meshTriangleHit(data, frame, t, ray, minimumScale, 0.0f, &h)) {
            *found = 1;
            return 0;
        }
    }
    return 0;
}

} // namespace

ZvStatus traceShadow(RenderGlobals* globals, Prim* prim, RayRecord* ray, Prim** outOccluder,
                     float color[4], int32_t* outHit) {
    float scale = 1.0f;
    if (prim != nullptr && globals != nullptr && prim != globals->rootRayNode) {
        const ZvStatus status = updateFF(globals, prim, ray, &scale, RAY_SHADOW);
        if (status != 0) return status;
    }
    if (outHit != nullptr) *outHit = 0;
    if (outOccluder != nullptr) *outOccluder = nullptr;
    if (prim == nullptr) return 0;
    Renderer* renderer = globalsRenderer(globals);
    LibContext* context = globalsLibContext(globals);
    if (renderer == nullptr || context == nullptr) return INVALID_ARGUMENT;
    ZvStatus status = prepareForRays(renderer, prim);
    if (status != 0) return status;

    RayRecord walk = *ray;
    walk.depth |= RAY_DEPTH_SHADOW;
    ray->depth |= RAY_DEPTH_SHADOW;
    if (blocksAtAnyHit(prim)) {
        // Which triangle is nearest cannot change the answer.
        walk.rayId = context->nextRayId++;
        int32_t found = 0;
        status = meshAnyHit(prim, &walk, scale, &found);
        if (status != 0 || found == 0) return status;
        if (outHit != nullptr) *outHit = 1;
        if (outOccluder != nullptr) *outOccluder = prim;
        blackOut(color);
        return 0;
    }
    for (int32_t hits = 0; hits < SHADOW_WALK_MAX_HITS; ++hits) {
        walk.rayId = context->nextRayId++;
        HitRecord* hit = nullptr;
        int32_t found = 0;
        status = prim->primClass->intersect(globals, prim, nullptr, &walk, scale, 0.0f,
                                            TRACE_KIND_SHADOW, &hit, &found);
        if (status != 0 || found == 0 || hit == nullptr) {
            if (hit != nullptr) giveBackHitRecord(context, hit);
            return status;
        }
        if (outHit != nullptr) *outHit = 1;
        Prim* hitPrim = hit->prim;
        Proc* proc = hitPrim != nullptr ? hitPrim->shader : nullptr;
        float pair[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        bool opaque = false;
        if (proc != nullptr && (proc->needs & (NEEDS_TRANSPARENT | NEEDS_OWN_TRANSPARENCY)) == 0) {
            opaque = true;
        } else if (proc != nullptr && (proc->state & PROC_IN_ERROR) == 0) {
            status = surfacePair(renderer, hitPrim, &walk, hit, proc, pair);
        }
        const float t = hit->distance;
        giveBackHitRecord(context, hit);
        if (status != 0) return status;
        if (opaque || pair[3] >= 1.0f) {
            blackOut(color);
            if (outOccluder != nullptr) *outOccluder = hitPrim;
            return 0;
        }
        const float a = pair[3];
        for (int c = 0; c < 3; ++c)
            color[c] *= pair[4 + c] * (1.0f - a);
        color[3] *= a;
        RayRecord next{};
        if (!continueRay(globals, walk, t, hitPrim, &next)) return 0;
        next.weight = 1.0f;
        walk = next;
    }
    return 0;
}
