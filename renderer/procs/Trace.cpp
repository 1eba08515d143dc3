// Reflection, refraction and background rays, and the tracing of one ray
// into the scene. The module fills the procedures' ray hooks at load.
#include "renderer/procs/Trace.h"

#include <cmath>
#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/HitShading.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/system/ErrorReport.h"

namespace {

// The renderer flag that keeps the travelled distance of rays.
constexpr int32_t kKeepsTravelled = 0x20;
// With renderer flag 0x4000 a background may also ask for these arrays.
constexpr int32_t kRendererWideBackground = 0x4000;
// Only needs bits inside this mask can disqualify a background in traceBackground; bits outside it
// are ignored there.
constexpr int32_t kLayoutBits = 0x39DFF000;

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The shadow mark is the sign bit, so an unmasked shadow ray would compare as negative and pass
// any depth limit; 0x80000003 gives level 3.
int32_t levelOf(const RayRecord& ray) {
    return ray.depth & ~RAY_DEPTH_SHADOW;
}

// The hit context goes back to its pool however the shading ends.
struct PooledContext {
    ShdrContext* ctx;
    ~PooledContext() { giveBackRayContext(ctx); }
};

struct PooledHit {
    LibContext* context;
    HitRecord* hit;
    // The pointer starts null and intersect fills it through its address, so a record handed out
    // by a failing intersect is given back too.
    ~PooledHit() {
        if (hit != nullptr) giveBackHitRecord(context, hit);
    }
};

// Shades the nearest hit of ray and, behind a surface that lets light
// through, composites what lies further along.
ZvStatus shadeTraced(RenderGlobals* globals, Renderer* renderer, RayRecord* ray, HitRecord* hit,
                     float outPair[8], int32_t kind) {
    PooledContext pooled{takeRayContext(renderer)};
    ShdrContext* ctx = pooled.ctx;
    if (ctx == nullptr) return NO_MEMORY;
    Prim* prim = hit->prim;
    // Without a primitive there is no sample to fill and no procedure to run, so the pair held by
    // the context after canShadeHit is the answer.
    if (prim == nullptr) {
        canShadeHit(ctx, nullptr);
        std::memcpy(outPair, ctx->colorPairs, 8 * sizeof(float));
        return 0;
    }
    ZvStatus status = fillHitSample(ctx, prim, ray, hit);
    if (status == 0) status = sampleLights(ctx, 0, 1);
    if (status != 0) return status;
    Proc* proc = prim->shader;
    // When canShadeHit refuses, the pair already in the context is still copied out and the status
    // is 0.
    if (canShadeHit(ctx, proc)) {
        status = shadeHit(ctx, proc);
        if (status != 0) return status;
        float* front = ctx->colorPairs;
        if (front[3] < 1.0f && (proc->needs & NEEDS_OWN_TRANSPARENCY) == 0) {
            float alpha = front[3];
            // The size of a negative alpha scales the colour while the stored alpha becomes 0:
            // colour 0.8 with alpha -0.5 leaves 0.4 and 0, whereas alpha 0.5 leaves 0.4 and 0.5.
            if (alpha < 0.0f) {
                alpha = -alpha;
                front[3] = 0.0f;
            }
            for (int c = 0; c < 3; ++c)
                front[c] *= alpha;
            RayRecord behind{};
            // If the ray cannot go on, the front colour stays scaled by its alpha with nothing
            // combined behind it.
            if (continueRay(globals, *ray, hit->distance, prim, &behind)) {
                if (renderer->pruningThreshold == 0.0f) behind.weight = 1.0f;
                float back[8] = {};
                int32_t flags = TRACE_NOTHING;
                // This recurses through trace from the scene's root, with flags of its own so that
                // the caller's TRACE_HIT survives. The context and hit of this level stay taken
                // until the inner levels return.
                status = trace(globals, globals->rootRayNode, &behind, back, kind, &flags);
                if (status != 0) return status;
                if ((flags & TRACE_GAVE_COLOR) != 0 && renderer->combineAlt != nullptr)
                    renderer->combineAlt(front, back, front);
            }
        }
        // This runs after the compositing, so it works on the combined pair; opaque surfaces pass
        // through it as well.
        status = shadeHitAfterLinks(ctx, proc);
        if (status != 0) return status;
    }
    // The pair must be copied out before the return, because the context then goes back to its
    // pool.
    std::memcpy(outPair, ctx->colorPairs, 8 * sizeof(float));
    return 0;
}

// What a secondary ray of sample i starts from: the sample's ray (or the
// eye's view of the sample) and its hit.
void secondaryRay(const ShdrContext* ctx, int32_t i, float k, RayRecord* out, float incoming[3]) {
    const RenderGlobals* globals = ctx->renderGlobals;
    const Renderer* renderer = globalsRenderer(globals);
    const float* p = ctx->positions + 3 * i;
    int32_t level = 0;
    float weight = 1.0f;
    float travelled = 0.0f;
    float t = 0.0f;
    Prim* origin = nullptr;
    // A batch whose rays were never filled (eye samples of a scan) has zero
    // directions there: the eye's view of the sample stands in.
    const RayRecord* r = ctx->rays != nullptr ? &ctx->rays[i] : nullptr;
    if (r != nullptr && dot3(r->direction, r->direction) == 0.0f) r = nullptr;
    if (r != nullptr) {
        std::memcpy(incoming, r->direction, 3 * sizeof(float));
        level = levelOf(*r);
        weight = r->weight;
        travelled = r->travelled;
    } else if (globals != nullptr && globals->perspective != 0) {
        // The eye sits at the origin in perspective, so the position itself is the viewing
        // direction once normalised; without perspective every sample is seen along +z.
        std::memcpy(incoming, p, 3 * sizeof(float));
        normalizeVectors(incoming, 1);
    } else {
        incoming[0] = 0.0f;
        incoming[1] = 0.0f;
        incoming[2] = 1.0f;
    }
    // The primitive found here lets traceReflection look up the face normal; without hits it stays
    // null and the reflected ray is not lifted off the face.
    if (ctx->hits != nullptr) {
        origin = ctx->hits[i].prim;
        t = ctx->hits[i].distance;
    }
    *out = RayRecord{};
    std::memcpy(out->origin, p, 3 * sizeof(float));
    // An eye sample has level 0, so its first secondary ray has level 1. With a rayTreeDepth of 1
    // that ray is traced and the next one ends as TRACE_TOO_DEEP.
    out->depth = level + 1;
    // A parent weight of 0.5 with k = 0.4 gives 0.2, which trace prunes under a threshold of 0.25.
    // A threshold of zero turns pruning off, so the weight is held at 1.
    out->weight = renderer != nullptr && renderer->pruningThreshold == 0.0f ? 1.0f : weight * k;
    out->originPrim = origin;
    out->travelled = travelled;
    if ((globalsRendererFlags(globals) & kKeepsTravelled) != 0) out->travelled = travelled + t;
}

// The face normal of a polygon hit, turned against the incoming ray.
bool polygonFaceNormal(const Prim* prim, const float d[3], float g[3]) {
    // A false answer leaves g unwritten, so callers may read it only after true.
    if (prim == nullptr || prim->primClass == nullptr || prim->primClass->classId != PRIM_POLYGON)
        return false;
    const auto* frame = static_cast<const PolyFrame*>(prim->frameData);
    if (frame == nullptr) return false;
    std::memcpy(g, frame->normal, 3 * sizeof(float));
    // A positive product means the normal points along the ray: for d = (0,0,1), a normal (0,0,1)
    // becomes (0,0,-1).
    if (dot3(g, d) > 0.0f) {
        for (int c = 0; c < 3; ++c)
            g[c] = -g[c];
    }
    return true;
}

ZvStatus reflectionHook(ShdrContext* ctx, int32_t* outFlags, float outPair[8], int32_t i, float k) {
    return traceReflection(ctx, outFlags, outPair, i, k);
}

ZvStatus refractionHook(ShdrContext* ctx, float index, int32_t* outFlags, float outPair[8],
                        int32_t i, float k) {
    return traceRefraction(ctx, index, outFlags, outPair, i, k);
}

ZvStatus shadowHook(RenderGlobals* globals, Prim* prim, RayRecord* ray, Prim** outOccluder,
                    float color[4], int32_t* outHit) {
    return traceShadow(globals, prim, ray, outOccluder, color, outHit);
}

// The hooks are passed by position, so their order must match the fields registerRayTracer
// expects. The constant exists only so that its initialiser runs.
[[maybe_unused]] const bool kRegistered = [] {
    registerRayTracer({reflectionHook, refractionHook, shadowHook});
    return true;
}();

} // namespace

// The depth and weight limits are tested before the scene is prepared or intersected, so a refused
// ray costs little. Status 0 alone does not mean that a colour was found: callers have to look at
// outFlags.
ZvStatus trace(RenderGlobals* globals, Prim* prim, RayRecord* ray, float outPair[8], int32_t kind,
               int32_t* outFlags) {
    *outFlags = TRACE_NOTHING;
    if (prim == nullptr) return traceBackground(globals, outFlags, outPair, ray);
    Renderer* renderer = globalsRenderer(globals);
    LibContext* context = globalsLibContext(globals);
    if (renderer == nullptr || context == nullptr) return INVALID_ARGUMENT;
    // The number comes from a counter shared through the library context and is used up even by
    // rays that the limits below turn away.
    ray->rayId = context->nextRayId++;
    // The level may equal the limit. Beyond it outPair is left untouched, unlike the pruned case,
    // which writes black.
    if (levelOf(*ray) > renderer->rayTreeDepth) {
        *outFlags = TRACE_TOO_DEEP;
        return 0;
    }
    // A weight equal to the threshold is still traced.
    if (ray->weight < renderer->pruningThreshold) {
        *outFlags = TRACE_PRUNED;
        static const float kBlack[8] = {0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(outPair, kBlack, sizeof kBlack);
        return 0;
    }
    ZvStatus status = prepareForRays(renderer, prim);
    if (status != 0) return status;
    PooledHit pooled{context, nullptr};
    int32_t found = 0;
    status = prim->primClass->intersect(globals, prim, nullptr, ray, 1.0f, 0.0f, kind, &pooled.hit,
                                        &found);
    if (status != 0) return status;
    // A miss is not an error: the background answers instead and sets outFlags itself.
    if (found == 0 || pooled.hit == nullptr)
        return traceBackground(globals, outFlags, outPair, ray);
    *outFlags = TRACE_HIT;
    return shadeTraced(globals, renderer, ray, pooled.hit, outPair, kind);
}

ZvStatus traceReflection(ShdrContext* ctx, int32_t* outFlags, float outPair[8], int32_t i,
                         float k) {
    *outFlags = TRACE_NOTHING;
    RenderGlobals* globals = ctx->renderGlobals;
    if (globals == nullptr) return 0;
    RayRecord ray{};
    float d[3];
    secondaryRay(ctx, i, k, &ray, d);
    float r[3];
    // The fallback to d only keeps n pointing at something valid; without normals the ray goes
    // straight on and n is not read.
    const float* n = ctx->normals != nullptr ? ctx->normals + 3 * i : d;
    if (ctx->normals != nullptr) {
        reflectDir(n, d, r);
    } else {
        std::memcpy(r, d, sizeof r);
    }
    float g[3];
    if (polygonFaceNormal(ray.originPrim, d, g)) {
        // Keep the reflected ray off the face it leaves: at least about one
        // degree above the polygon's plane.
        const float gr = dot3(g, r);
        // The limit is the sine of one degree. With g = (0,0,1) and r = (0.8,0,-0.6), gr is -0.6;
        // removing it leaves (0.8,0,0), normalising gives (1,0,0), and the lift yields
        // (1,0,0.017455).
        if (gr < 0.0174524f) {
            for (int c = 0; c < 3; ++c)
                r[c] -= gr * g[c];
            // Unit length in the plane is what makes the 0.017455 added next the tangent of one
            // degree. The final direction is very slightly longer than 1.
            normalizeVectors(r, 1);
            for (int c = 0; c < 3; ++c)
                r[c] += 0.017455f * g[c];
        }
    }
    std::memcpy(ray.direction, r, sizeof r);
    return trace(globals, globals->rootRayNode, &ray, outPair, TRACE_KIND_REFLECTION, outFlags);
}

void refractDir(const float n[3], const float d[3], float index, bool back, float out[3]) {
    // This exit also keeps 1 / index from dividing by zero.
    if (index == 1.0f || index <= 0.00001f) {
        std::memcpy(out, d, 3 * sizeof(float));
        return;
    }
    const float eta = back ? index : 1.0f / index;
    const float h = dot3(d, n);
    // By Snell's law this is the squared cosine of the refracted angle. For index 1.5 and h =
    // -0.6, entering gives 1 - 0.64 / 2.25 = 0.716, while leaving gives 1 - 0.64 * 2.25 = -0.44,
    // so the ray is reflected inside.
    const float o = 1.0f - (1.0f - h * h) * eta * eta;
    if (o >= 0.0f) {
        // Head-on at index 1.5, h = -1 and o = 1 give s = -1/3; with n = -d the sum is d again, so
        // the ray does not bend.
        const float s = -h * eta - std::sqrt(o);
        for (int c = 0; c < 3; ++c)
            out[c] = n[c] * s + eta * d[c];
    } else {
        for (int c = 0; c < 3; ++c)
            out[c] = d[c] - 2.0f * h * n[c];
    }
}

ZvStatus traceRefraction(ShdrContext* ctx, float index, int32_t* outFlags, float outPair[8],
                         int32_t i, float k) {
    *outFlags = TRACE_NOTHING;
    RenderGlobals* globals = ctx->renderGlobals;
    if (globals == nullptr) return 0;
    RayRecord ray{};
    float d[3];
    secondaryRay(ctx, i, k, &ray, d);
    if (ctx->normals != nullptr) {
        // Without back-face marks the ray counts as entering through the front.
        const bool back = ctx->backFaces != nullptr && ctx->backFaces[i] != 0;
        refractDir(ctx->normals + 3 * i, d, index, back, ray.direction);
    } else {
        std::memcpy(ray.direction, d, sizeof d);
    }
    return trace(globals, globals->rootRayNode, &ray, outPair, TRACE_KIND_REFRACTION, outFlags);
}

ZvStatus traceBackground(RenderGlobals* globals, int32_t* outFlags, float outPair[8],
                         const RayRecord* ray) {
    *outFlags = TRACE_NOTHING;
    ProcList* list = globals != nullptr ? globals->backgroundList : nullptr;
    if (list == nullptr) return 0;
    ProcListEntry* entry = nullptr;
    // A list whose first entry cannot be had counts as no background, not as a failure.
    if (getEntByIdx(list, 0, -1, &entry) != 0 || entry == nullptr) return 0;
    // An entry whose procedure carries the error mark yields no background and status 0, so the
    // error is not raised again for each ray.
    if (entry->proc != nullptr && (entry->proc->state & PROC_IN_ERROR) != 0) return 0;
    LibContext* context = globalsLibContext(globals);
    Proc* proc = entry->proc;
    if (proc == nullptr) {
        int32_t needs = 0;
        const ZvStatus status = getProcByIdx(list, globals, 0, -1, &needs, &proc);
        if (status != 0) return errorHandler(status | ATTR_ERROR, context, nullptr);
    }
    if ((proc->state & PROC_PREPARED) == 0) {
        // Checked once, before the first preparation.
        int32_t allowed = 0x4000;
        if ((globalsRendererFlags(globals) & kRendererWideBackground) != 0)
            allowed |= 0x1000 | 0x2000 | 0x800000;
        // A procedure needing 0x4000 and 0x2000 is refused unless the renderer flag admits 0x2000.
        if (proc->outType != PROC_OUT_COLOR2 || (proc->needs & kLayoutBits & ~allowed) != 0) {
            proc->state |= PROC_IN_ERROR;
            return errorHandler(INVALID_GLOBAL_ENVIRONMENT | ATTR_ERROR, context, nullptr);
        }
    }
    PooledContext pooled{takeRayContext(globalsRenderer(globals))};
    ShdrContext* ctx = pooled.ctx;
    if (ctx == nullptr) return NO_MEMORY;
    // The background is looked up by direction, so the ray's direction takes the place of sample
    // 0's reflection; it must be there before the procedure shades.
    std::memcpy(ctx->reflections, ray->direction, 3 * sizeof(float));
    // Preparation waits for the first ray that reaches the background, and later rays skip it
    // through the state bits.
    if ((proc->state & (PROC_PREPARED | PROC_IN_ERROR)) == 0) {
        const ZvStatus status = initShadTree(proc, ctx, 0x4000);
        if (status != 0) return status;
    }
    if (canShadeHit(ctx, proc)) {
        ZvStatus status = shadeHit(ctx, proc);
        if (status == 0) status = shadeHitAfterLinks(ctx, proc);
        if (status != 0) return status;
    }
    *outFlags = TRACE_BACKGROUND;
    std::memcpy(outPair, ctx->colorPairs, 8 * sizeof(float));
    return 0;
}
