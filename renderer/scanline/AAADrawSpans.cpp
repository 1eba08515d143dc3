// Drawing and shading the grid points of the adaptive modes.
#include "renderer/scanline/AAADrawSpans.h"

#include <cstring>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/scanline/AAAState.h"
#include "renderer/scanline/DrawSpans.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/ShadeBatch.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/scanline/Visible.h"

namespace {

// Layout bits of a ray-traced span.
constexpr int32_t kRayTracedLayout = 0x800000 | 0x1000000;

// The span's shading set-up: globals, lights, procedures and the context.
ZvStatus prepareSpan(Skeleton* s, Span* span) {
    Renderer* r = s->renderer;
    if (s->clipInfo != nullptr) {
        r->globals.cameraToWorld = s->clipInfo->inverseView;
        r->globals.perspective = s->clipInfo->perspective;
    }
    const InstMarker* instance = span->prim != nullptr ? span->prim->instance : nullptr;
    const LightSet lights =
        spanShadingHooks().lightSetOf(instance != nullptr ? instance->lightList : nullptr);
    s->batch->lights = lights;
    r->shdrContext->lights = lights.entries;
    r->shdrContext->lightCount = lights.count;
    ZvStatus status = prepareSpanProcs(s, span->prim != nullptr ? span->prim->shader : nullptr);
    if (status == 0) status = layoutShdrContext(s, span->layout, span->n);
    return status;
}

// One span's colour pair at x, reused from the pixel's sample when allowed.
ZvStatus shadeOne(Skeleton* s, AAAState* state, Span* span, int32_t k, int32_t x, float* pair) {
    Proc* proc = span->prim != nullptr ? span->prim->shader : nullptr;
    const bool rayTraced = (span->layout & kRayTracedLayout) != 0;
    const PixelSampleRecord* reuse = aaaReuseSample(state, k, proc, span->surfaceId, rayTraced);
    if (reuse != nullptr) {
        std::memcpy(pair, reuse->pair, 8 * sizeof(float));
        return 0;
    }
    ZvStatus status = prepareSpan(s, span);
    if (status != 0) return status;
    ShdrContext* ctx = s->renderer->shdrContext;
    setDeltas(span);
    setSpanX(span, x);
    storeSample(span, ctx, 0);
    ctx->sampleCount = 1;
    ShadedRun run{};
    run.width = 0x10000;
    Prim* surfaces[1] = {span->prim};
    status = shadeBatch(s, proc, surfaces, span->layout, &run, 1, 1);
    resetShdrBatch(s);
    if (status != 0) return status;
    std::memcpy(pair, run.color, 4 * sizeof(float));
    std::memcpy(pair + 4, run.transmit, 4 * sizeof(float));
    aaaStoreSample(state, k, proc, span->surfaceId, pair);
    return 0;
}

int32_t needsOf(const Span* span) {
    return span->prim != nullptr ? span->prim->needs : 0;
}

} // namespace

ZvStatus aaaShadePoint(Renderer* renderer, AAAState* state, Span* front, int32_t k, int32_t x,
                       float* out) {
    Skeleton* s = rendererSkeleton(renderer);
    const bool rt = (renderer->flags & RENDERER_FLAG_RAY_TRACE) != 0;
    CombineProc combine = s->output->combineRuns;
    bool first = true;
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (Span* span = front; span != nullptr; span = span->next) {
        if ((span->state & SPAN_SHADOW_FACE) != 0) continue;
        float pair[8];
        const ZvStatus status = shadeOne(s, state, span, k, x, pair);
        if (status != 0) return status;
        const bool own = (needsOf(span) & SPAN_NEEDS_OWN_TRANSPARENCY) != 0 && rt;
        if (first) {
            first = false;
            std::memcpy(acc, pair, sizeof acc);
            if ((needsOf(span) & VIS_NEEDS_TRANSPARENT) == 0 || own || acc[3] >= 1.0f) break;
            ShadedRun run{};
            std::memcpy(run.color, acc, 4 * sizeof(float));
            premultiplyRuns(&run, 1);
            std::memcpy(acc, run.color, 4 * sizeof(float));
            continue;
        }
        float merged[4];
        if (combine != nullptr)
            combine(acc, pair, merged);
        else
            std::memcpy(merged, acc, sizeof merged);
        std::memcpy(acc, merged, sizeof merged);
        if (acc[3] >= 1.0f || own) break;
    }
    std::memcpy(out, acc, sizeof acc);
    return 0;
}

ZvStatus aaaDrawSpans(Renderer* renderer, OutputDesc* /*desc*/, Span* front, int32_t x0,
                      int32_t x1) {
    Skeleton* s = rendererSkeleton(renderer);
    auto* state = static_cast<AAAState*>(s->aaaState);
    if (front == nullptr || x1 <= x0 || state == nullptr || (state->flags & AAA_ACTIVE) == 0 ||
        s->batch == nullptr || renderer->shdrContext == nullptr)
        return 0;
    if (renderer->abortCheck != nullptr) {
        const int32_t answer = renderer->abortCheck(renderer->appObject);
        if (answer != 0) return answer == ZV_ABORT ? ZV_ABORT : (answer | TERMINATE);
    }
    constexpr int32_t kChunk = 64;
    AAACoveredPoint points[kChunk];
    float from = float(x0) / 65536.0f;
    const float to = float(x1) / 65536.0f;
    // Long intervals in pieces of whole cells.
    while (from < to) {
        float end = to;
        const float limit = float(static_cast<int32_t>(from)) + float(kChunk - 2);
        if (end > limit) end = limit;
        const int32_t n = aaaCoverage(state, from, end, points, kChunk);
        for (int32_t i = 0; i < n; ++i) {
            float pair[8];
            const auto x = static_cast<int32_t>(points[i].sampleX * 65536.0f);
            const ZvStatus status =
                aaaShadePoint(renderer, state, front, points[i].column, x, pair);
            if (status != 0) return status;
            aaaAddPoint(state, points[i], pair);
        }
        from = end;
    }
    return 0;
}
