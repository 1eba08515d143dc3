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

int32_t needsOf(const Span* span) {
    return span->prim != nullptr ? span->prim->needs : 0;
}

// The shading of the grid points of one drawing call. Successive points
// mostly shade the same span, so the set-up that depends only on the span's
// light list, procedure and layout is done when they change: the render
// globals and the context's light set are set by nothing else while spans
// are drawn, and procedures once prepared stay prepared; the context's
// sizing and the span's targets are the state's, shared by the calls of a
// frame. The batch and the context's counts are left empty when it goes.
class PointShader {
  public:
    PointShader(Renderer* renderer, AAAState* state)
        : s_(rendererSkeleton(renderer)), r_(renderer), state_(state),
          rayTrace_((renderer->flags & RENDERER_FLAG_RAY_TRACE) != 0),
          combine_(s_->output->combineRuns) {}
    PointShader(const PointShader&) = delete;
    PointShader& operator=(const PointShader&) = delete;
    ~PointShader() {
        if (shaded_) resetShdrBatch(s_);
    }

    // The colour pair of the stack at grid column k, sample position x.
    ZvStatus point(Span* front, int32_t k, int32_t x, float* out);

  private:
    ZvStatus prepare(Span* span, Proc* proc);
    ZvStatus shade(Span* span, Proc* proc, int32_t k, int32_t x, float* pair);

    Skeleton* s_;
    Renderer* r_;
    AAAState* state_;
    bool rayTrace_;
    CombineProc combine_;
    bool shaded_ = false;
    // What is already done: the globals set, the light set taken, the
    // procedure prepared, the context sized.
    bool globalsReady_ = false;
    bool lightsReady_ = false;
    const RTLL* readyLights_ = nullptr;
    bool procReady_ = false;
    Proc* readyProc_ = nullptr;
};

// The span's shading set-up: globals, lights, procedures and the context.
ZvStatus PointShader::prepare(Span* span, Proc* proc) {
    if (!globalsReady_) {
        if (s_->clipInfo != nullptr) {
            r_->globals.cameraToWorld = s_->clipInfo->inverseView;
            r_->globals.perspective = s_->clipInfo->perspective;
        }
        globalsReady_ = true;
    }
    const InstMarker* instance = span->prim != nullptr ? span->prim->instance : nullptr;
    const RTLL* lightList = instance != nullptr ? instance->lightList : nullptr;
    if (!lightsReady_ || readyLights_ != lightList) {
        const LightSet lights = spanShadingHooks().lightSetOf(lightList);
        s_->batch->lights = lights;
        r_->shdrContext->lights = lights.entries;
        r_->shdrContext->lightCount = lights.count;
        lightsReady_ = true;
        readyLights_ = lightList;
    }
    if (!procReady_ || readyProc_ != proc) {
        procReady_ = false;
        const ZvStatus status = prepareSpanProcs(s_, proc);
        if (status != 0) return status;
        procReady_ = true;
        readyProc_ = proc;
    }
    AAAShadingSetUp& u = state_->setUp;
    const ShdrContext* ctx = r_->shdrContext;
    if (u.context != ctx || u.layout != span->layout || u.n != span->n ||
        u.contextFlags != ctx->layoutFlags || u.extras != ctx->extras ||
        u.extraCount != ctx->extraCount) {
        u.context = nullptr;
        const ZvStatus status = layoutShdrContext(s_, span->layout, span->n);
        if (status != 0) return status;
        spanTargetsOf(span, r_->shdrContext, &u.targets);
        u.context = ctx;
        u.layout = span->layout;
        u.n = span->n;
        u.contextFlags = ctx->layoutFlags;
        u.extras = ctx->extras;
        u.extraCount = ctx->extraCount;
    }
    return 0;
}

// One span's colour pair at x, shaded as a batch of one sample.
ZvStatus PointShader::shade(Span* span, Proc* proc, int32_t k, int32_t x, float* pair) {
    ZvStatus status = prepare(span, proc);
    if (status != 0) return status;
    ShdrContext* ctx = r_->shdrContext;
    if ((span->state & SPAN_DELTAS_PENDING) != 0) setDeltas(span);
    setSpanX(span, x);
    storeSampleInto(span, ctx, state_->setUp.targets, 0);
    ctx->sampleCount = 1;
    ShadedRun run{};
    run.width = 0x10000;
    Prim* surfaces[1] = {span->prim};
    shaded_ = true;
    status = shadeBatch(s_, proc, surfaces, span->layout, &run, 1, 1);
    if (status != 0) return status;
    std::memcpy(pair, run.color, 4 * sizeof(float));
    std::memcpy(pair + 4, run.transmit, 4 * sizeof(float));
    aaaStoreSample(state_, k, proc, span->surfaceId, pair);
    return 0;
}

ZvStatus PointShader::point(Span* front, int32_t k, int32_t x, float* out) {
    // The contrast around the point is the same for every span of the
    // stack: worked out once, when a span could take its pixel's sample.
    int32_t lowContrast = -1;
    bool first = true;
    // out accumulates: the first span's pair, then the colours of the
    // spans behind it composited under it.
    for (Span* span = front; span != nullptr; span = span->next) {
        if ((span->state & SPAN_SHADOW_FACE) != 0) continue;
        Proc* proc = span->prim != nullptr ? span->prim->shader : nullptr;
        const PixelSampleRecord* reuse = aaaPixelSample(state_, k, proc, span->surfaceId);
        if (reuse != nullptr && aaaNeedsContrast(state_, (span->layout & kRayTracedLayout) != 0)) {
            if (lowContrast < 0) lowContrast = aaaLowContrast(state_, k) ? 1 : 0;
            if (lowContrast == 0) reuse = nullptr;
        }
        float behind[8];
        float* pair = first ? out : behind;
        if (reuse != nullptr) {
            std::memcpy(pair, reuse->pair, sizeof behind);
        } else {
            const ZvStatus status = shade(span, proc, k, x, pair);
            if (status != 0) return status;
        }
        const int32_t needs = needsOf(span);
        const bool own = (needs & SPAN_NEEDS_OWN_TRANSPARENCY) != 0 && rayTrace_;
        if (first) {
            first = false;
            if ((needs & VIS_NEEDS_TRANSPARENT) == 0 || own || out[3] >= 1.0f) return 0;
            ShadedRun run{};
            std::memcpy(run.color, out, 4 * sizeof(float));
            premultiplyRuns(&run, 1);
            std::memcpy(out, run.color, 4 * sizeof(float));
            continue;
        }
        // The combining procedure works on whole pairs, as the layered walk
        // of the other modes hands them: the result starts as the front pair
        // and takes the colour and the filter colour.
        float merged[8];
        std::memcpy(merged, out, sizeof merged);
        if (combine_ != nullptr) combine_(out, pair, merged);
        std::memcpy(out, merged, sizeof merged);
        if (out[3] >= 1.0f || own) return 0;
    }
    if (first) std::memset(out, 0, 8 * sizeof(float));
    return 0;
}

} // namespace

ZvStatus aaaShadePoint(Renderer* renderer, AAAState* state, Span* front, int32_t k, int32_t x,
                       float* out) {
    PointShader shader(renderer, state);
    return shader.point(front, k, x, out);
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
    PointShader shader(renderer, state);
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
            const ZvStatus status = shader.point(front, points[i].column, x, pair);
            if (status != 0) return status;
            aaaAddPoint(state, points[i], pair);
        }
        from = end;
    }
    return 0;
}
