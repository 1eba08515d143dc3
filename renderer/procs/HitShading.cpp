// Ray preparation, pooled one-sample contexts and hit shading for the ray
// tracer.
#include "renderer/procs/HitShading.h"

#include <cstring>

#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/StatePools.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/Trace.h"
#include "renderer/system/BlockMgr.h"

namespace {

// The renderer flag that keeps the travelled distance of rays.
constexpr int32_t kKeepsTravelled = 0x20;

} // namespace

// A primitive whose PRIM_PREPARED bit is set returns 0 at once, so calling again is cheap. Nothing
// here sets that bit; the work goes to activatePrim.
ZvStatus prepareForRays(Renderer* renderer, Prim* prim) {
    if ((prim->flags & PRIM_PREPARED) != 0) return 0;
    PrimXform xform{};
    primXformOf(prim, &xform);
    return activatePrim(renderer, prim, &xform);
}

ShdrContext* takeRayContext(Renderer* renderer) {
    if (renderer == nullptr) return nullptr;
    // The caller's current pool is its own business: put it back.
    BlockMgr* const current = renderer->currentPool;
    ShdrContext* ctx = nullptr;
    // Pool 0 has to be current before a context is made. A failed selection leaves ctx null, and
    // the old pool is put back on that path too.
    if (selectStatePool(renderer, 0) == 0) ctx = newPoolShdrContext(renderer);
    renderer->currentPool = current;
    if (ctx != nullptr) ctx->sampleCount = 1;
    return ctx;
}

void giveBackRayContext(ShdrContext* ctx) {
    if (ctx == nullptr) return;
    // The context itself names its renderer, and extraCount picks the pool, so neither may change
    // between taking and returning it.
    Renderer* renderer = globalsRenderer(ctx->renderGlobals);
    putBlock(renderer->statePools[ctx->extraCount], ctx);
}

ZvStatus fillHitSample(ShdrContext* ctx, Prim* prim, RayRecord* ray, HitRecord* hit) {
    ctx->rays[0] = *ray;
    ctx->hits[0] = *hit;
    ZvStatus status = prim->primClass->surfaceAttrs(prim, hit, ray, ctx);
    if (status != 0) return status;
    const RTLL* lights = prim->instance != nullptr ? prim->instance->lightList : nullptr;
    if (lights != nullptr) {
        ctx->lights = lights->entries;
        ctx->lightCount = lights->count;
    }
    Proc* proc = prim->shader;
    // A procedure already prepared is not set up twice. One in error also passes with 0 here;
    // canShadeHit turns it down afterwards.
    if (proc != nullptr && (proc->state & (PROC_PREPARED | PROC_IN_ERROR)) == 0) {
        status = initShadTree(proc, ctx, 0);
        if (status != 0) return status;
    }
    return 0;
}

bool canShadeHit(ShdrContext* ctx, const Proc* proc) {
    if (proc != nullptr && (proc->state & PROC_IN_ERROR) == 0 && proc->ops.shade != nullptr)
        return true;
    static const float kBlue[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::memcpy(ctx->colorPairs, kBlue, sizeof kBlue);
    return false;
}

// Call only after canShadeHit said yes: neither proc nor its shade is tested here. The links run
// first because shade reads the parameters they write, and a failing link skips shade.
ZvStatus shadeHit(ShdrContext* ctx, Proc* proc) {
    if ((proc->linkFlags & PROC_LINK_BEFORE) != 0) {
        const ZvStatus status = executeLinks(proc->params, ctx, 4, 1);
        if (status != 0) return status;
    }
    return proc->ops.shade(proc, ctx, ctx->colorPairs, 1);
}

ZvStatus shadeHitAfterLinks(ShdrContext* ctx, Proc* proc) {
    if ((proc->linkFlags & PROC_LINK_AFTER) == 0) return 0;
    return executeLinks(proc->params, ctx, 6, 1);
}

bool continueRay(const RenderGlobals* globals, const RayRecord& ray, float t, Prim* hitPrim,
                 RayRecord* next) {
    *next = ray;
    // Without a hit primitive the origin moves one unit past t: t = 5 steps 6.
    const float step = hitPrim != nullptr ? t : t + 1.0f;
    for (int c = 0; c < 3; ++c)
        next->origin[c] = ray.origin[c] + step * ray.direction[c];
    // The shadow bit is masked off before the addition and put back after it, so level 2 with the
    // bit becomes level 3 with the bit.
    next->depth = ((ray.depth & ~RAY_DEPTH_SHADOW) + 1) | (ray.depth & RAY_DEPTH_SHADOW);
    next->originPrim = hitPrim;
    if (ray.maxDistance != 0.0f) {
        // A limited ray that used up its distance has nothing more to meet;
        // a remaining 0 would read as "unlimited".
        next->maxDistance = ray.maxDistance - t;
        if (!(next->maxDistance > 0.0f)) return false;
    }
    // When the distance is not kept, next holds the value copied from ray.
    if ((globalsRendererFlags(globals) & kKeepsTravelled) != 0) next->travelled = ray.travelled + t;
    return true;
}
