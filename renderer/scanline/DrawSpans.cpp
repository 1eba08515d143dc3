// Chunks, the batched fast path and the layered walk.
#include "renderer/scanline/DrawSpans.h"

#include <cstring>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/ShadeBatch.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/scanline/Visible.h"
#include "renderer/system/ErrorReport.h"

namespace {

// The renderer's output spec wins over the skeleton's own when there is a renderer. A value other
// than 2 or 3, and a missing spec, come out as 1, so callers have just three modes to handle.
int32_t edgeSubsamplesOf(const Skeleton* s) {
    const OutputSpec* outSpec = s->renderer != nullptr ? s->renderer->outputSpec : s->outputSpec;
    if (outSpec == nullptr) return 1;
    const int32_t e = outSpec->edgeSubsamples;
    return e == 2 || e == 3 ? e : 1;
}

Proc* procOf(const Span* span) {
    return span->prim != nullptr ? span->prim->shader : nullptr;
}

// A span without a primitive has no needs, so it counts as not transparent.
int32_t needsOf(const Span* span) {
    return span->prim != nullptr ? span->prim->needs : 0;
}

bool transparent(const Span* span) {
    return (needsOf(span) & VIS_NEEDS_TRANSPARENT) != 0;
}

const RTLL* lightListOf(const Span* span) {
    const InstMarker* instance = span->prim != nullptr ? span->prim->instance : nullptr;
    return instance != nullptr ? instance->lightList : nullptr;
}

LightSet lightsOf(const Span* span) {
    return spanShadingHooks().lightSetOf(lightListOf(span));
}

// Sets that share their entries are equal without a look at the lights. Otherwise the light procs
// are compared place by place, so the same lights in another order count as different, which costs
// bShadeSpan a flush but does not change what is shaded.
bool sameLights(const LightSet& a, const LightSet& b) {
    if (a.count != b.count) return false;
    if (a.entries == b.entries) return true;
    const SpanShadingHooks& h = spanShadingHooks();
    for (int32_t i = 0; i < a.count; ++i)
        if (h.lightProcOf(a, i) != h.lightProcOf(b, i)) return false;
    return true;
}

// The batch and the shading context take the set.
void takeLights(Skeleton* s, const LightSet& set) {
    s->batch->lights = set;
    ShdrContext* ctx = s->renderer->shdrContext;
    ctx->lights = set.entries;
    ctx->lightCount = set.count;
}

// Without clip info the globals keep what they held.
void setRenderGlobals(Skeleton* s) {
    Renderer* r = s->renderer;
    if (s->clipInfo == nullptr) return;
    r->globals.cameraToWorld = s->clipInfo->inverseView;
    r->globals.perspective = s->clipInfo->perspective;
}

bool rayTracing(const Skeleton* s) {
    return (s->renderer->flags & RENDERER_FLAG_RAY_TRACE) != 0;
}

// The test is negated so that an alpha that is not a number counts as not opaque. No runs at all
// answer true.
bool allOpaque(const ShadedRun* runs, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!(runs[i].color[3] >= 1.0f)) return false;
    return true;
}

// Samples a chunk of the span needs with sub-sampling, and its runs.
void chunkNeeds(const SpanExtent& e, int32_t edgeSubsamples, int32_t* runs, int32_t* samples) {
    // A negative interior counts as no whole pixels. With 10 whole pixels and both ends present
    // this gives 12 runs, and 4*10+1+3*2 = 47 samples in mode 3 or 2*10+1+2*2 = 25 in the others.
    const int32_t interior = e.interior > 0 ? e.interior : 0;
    const int32_t ends = e.leading + e.trailing;
    *runs = interior + ends;
    *samples = edgeSubsamples == 3 ? 4 * interior + 1 + 3 * ends : 2 * interior + 1 + 2 * ends;
}

// A shadow-volume face counted into its light set with the given sign.
ZvStatus countFace(Skeleton* s, const Span* face, int16_t sign) {
    const SpanShadingHooks& h = spanShadingHooks();
    int32_t lightIndex = -1, backFace = 0;
    float rgba[4];
    ZvStatus status = h.shadowFace(procOf(face), &lightIndex, &backFace, rgba);
    if (status == 0) {
        // A back face counts with the opposite sign, so a front and a back face of the same light
        // cancel out. Calling again with the negated sign takes back what an earlier call counted.
        const auto delta = static_cast<int16_t>(backFace != 0 ? -sign : sign);
        status = h.countShadow(lightsOf(face), lightIndex, rgba, delta);
    }
    if (status == 0) return 0;
    // A terminating status goes to the handler unmarked; others are marked as shadow errors first.
    // The handler's answer is the result, so a 0 from it lets the walk go on.
    if (!isTerminate(status)) status |= SHADOW_ERROR;
    return errorHandler(status, s->libContext, nullptr);
}

// The faces right in front of a surface span that lie in its plane.
bool coplanarFace(const Span* face, const Span* surface) {
    // The edges and depths are compared exactly, without a tolerance, so a face that differs by
    // the least amount counts as a separate plane.
    return (face->state & SPAN_SHADOW_FACE) != 0 &&
           face->unreplacedLeftX == surface->unreplacedLeftX && face->rightX == surface->rightX &&
           face->rightDepth == surface->rightDepth && face->leftDepth == surface->leftDepth;
}

ZvStatus countCoplanar(Skeleton* s, const Span* surface, int16_t sign) {
    // Goes from the surface towards the front and stops at the first span that is no coplanar
    // face; a face further forward stays counted even if it lies in the same plane.
    for (const Span* f = surface->previous; f != nullptr && coplanarFace(f, surface);
         f = f->previous) {
        const ZvStatus status = countFace(s, f, sign);
        if (status != 0) return status;
    }
    return 0;
}

// A surface span of the layered walk with shadow volumes on.
ZvStatus shadeShadowed(Skeleton* s, OutputDesc* desc, Span* span, const SpanExtent& extent,
                       ShadedRun* runs, int32_t* count, int32_t x) {
    const SpanShadingHooks& h = spanShadingHooks();
    // The walk has already counted the faces in front of this surface. Those in its own plane are
    // taken out for its shading, so that they do not shadow the surface they lie on, and counted
    // again afterwards for the spans behind.
    ZvStatus status = countCoplanar(s, span, -1);
    if (status != 0) return status;
    const LightSet lights = lightsOf(span);
    if (h.anyShadowLight(lights) != 0) {
        status = h.applyShadowLights(lights);
        if (status != 0) return status;
    }
    status = shadeSpan(s, desc, span, extent, runs, count, x);
    if (status != 0) return status;
    status = countCoplanar(s, span, 1);
    if (status != 0) return status;
    return h.restoreLightColors(lights);
}

// The layered walk over the stack for one chunk; the runs end in acc.
ZvStatus layeredWalk(Skeleton* s, OutputDesc* desc, Span* front, const SpanExtent& chunk, int32_t x,
                     ShadedRun** acc, int32_t* accCount, bool shadows) {
    // Three buffers rotate: the result so far, the target of the next merge and the runs of the
    // span just shaded. Result and target change places after each merge, so compositeLayer never
    // writes into the runs it reads.
    ShadedRun* merge = s->shadeRuns[1];
    ShadedRun* fresh = s->shadeRuns[2];
    const bool rt = rayTracing(s);
    CombineProc combine = s->output->combineRuns;
    bool first = true;
    for (Span* span = front; span != nullptr; span = span->next) {
        // A face gives no colour and leaves the first-layer flag alone, so the first surface
        // behind it still starts the result. Its count must be in place before the surfaces behind
        // it are shaded.
        if ((span->state & SPAN_SHADOW_FACE) != 0) {
            const ZvStatus status = countFace(s, span, 1);
            if (status != 0) return status;
            continue;
        }
        setDeltas(span);
        int32_t count = 0;
        const ZvStatus status = shadows ? shadeShadowed(s, desc, span, chunk, fresh, &count, x)
                                        : shadeSpan(s, desc, span, chunk, fresh, &count, x);
        if (status != 0) return status;
        // With ray tracing on, a span that handles its own transparency ends the walk: its colour
        // goes in as shaded and nothing behind it is composited.
        const bool own = (needsOf(span) & SPAN_NEEDS_OWN_TRANSPARENCY) != 0 && rt;
        if (first) {
            first = false;
            std::memcpy(*acc, fresh, sizeof(ShadedRun) * static_cast<size_t>(count));
            *accCount = count;
            if (own) break;
            if (transparent(span)) {
                premultiplyRuns(*acc, count);
                if (allOpaque(*acc, count)) {
                    // The walk ends here before the spans behind are shaded, so they are moved
                    // over this chunk by hand; otherwise their values would lag behind in the next
                    // chunk.
                    syncHiddenSpans(span, chunk);
                    break;
                }
            }
            continue;
        }
        int32_t merged = 0;
        const bool opaque = compositeLayer(*acc, *accCount, fresh, count, merge, &merged, combine);
        ShadedRun* old = *acc;
        *acc = merge;
        merge = old;
        *accCount = merged;
        if (opaque) {
            if (transparent(span)) syncHiddenSpans(span, chunk);
            break;
        }
        if ((needsOf(span) & SPAN_NEEDS_OWN_TRANSPARENCY) != 0 && rt) break;
    }
    return 0;
}

// An abort passes through unchanged; another nonzero answer of the callback keeps its bits and
// gains those of TERMINATE.
ZvStatus terminating(int32_t answer) {
    return answer == ZV_ABORT ? ZV_ABORT : (answer | TERMINATE);
}

// One chunk of an interval, from x: the abort callback, the crop skip, then
// the batch or the layered walk.
ZvStatus drawChunk(Skeleton* s, OutputDesc* desc, Span* front, const SpanExtent& chunk, int32_t x) {
    Renderer* renderer = s->renderer;
    const bool shadows = (renderer->flags & RENDERER_FLAG_SHADOW_VOLUMES) != 0;
    if (renderer->abortCheck != nullptr) {
        const int32_t answer = renderer->abortCheck(renderer->appObject);
        if (answer != 0) return terminating(answer);
    }
    // Both edges are inclusive: a chunk that starts exactly on the right edge or ends exactly on
    // the left one is still drawn.
    if (desc->cropped != 0 && (x > desc->cropEdgeRight ||
                               (x < desc->cropEdgeLeft && x + chunk.width < desc->cropEdgeLeft)))
        return 0;
    // Shadow counts belong to one chunk, so they are cleared for the light sets of the whole stack
    // before the walk counts its first face.
    if (shadows) {
        for (const Span* span = front; span != nullptr; span = span->next)
            spanShadingHooks().clearShadowLights(lightsOf(span));
    }
    // The batch takes one span per chunk, so it serves only where the front span alone decides the
    // colour. A transparent span with nothing behind it qualifies; the same span with another
    // behind it needs the walk.
    if (!shadows && (!transparent(front) || front->next == nullptr) &&
        (front->state & SPAN_SHADOW_FACE) == 0)
        return bShadeSpan(s, desc, front, chunk, x);
    // The result starts as one default run over the whole chunk. That run is what is emitted when
    // the stack holds nothing but shadow faces.
    ShadedRun* acc = s->shadeRuns[0];
    acc[0] = ShadedRun{};
    acc[0].width = chunk.width;
    int32_t accCount = 1;
    // The result is passed by address because the walk swaps buffers; afterwards it may point to a
    // different one than it did here.
    const ZvStatus status = layeredWalk(s, desc, front, chunk, x, &acc, &accCount, shadows);
    if (status != 0) return status;
    if (desc->rowBuffer != nullptr) emitRuns(s, desc, accCount, x, acc);
    return 0;
}

} // namespace

// Drawing one interval.
ZvStatus drawSpans(Renderer* renderer, OutputDesc* desc, Span* front, int32_t x0, int32_t x1) {
    Skeleton* s = rendererSkeleton(renderer);
    if (front == nullptr || x1 <= x0 || s->batch == nullptr || renderer->shdrContext == nullptr)
        return 0;
    const int32_t es = edgeSubsamplesOf(s);
    // The batched path does not set up the deltas itself, so the front span must have them before
    // drawChunk. The layered walk does it for each surface it reaches.
    setDeltas(front);
    const SpanExtent extent = setSpanExtent(x0, x1);
    const int32_t p = chunkSamples(es);
    // Most intervals are one chunk: drawn as they stand, without the walk.
    if (extent.chunks <= p) return drawChunk(s, desc, front, extent, x0);
    ChunkWalk walk(extent, x0, p);
    while (walk.next()) {
        const ZvStatus status = drawChunk(s, desc, front, walk.chunk, walk.x);
        if (status != 0) return status;
    }
    return 0;
}

// The batched fast path.
ZvStatus bShadeSpan(Skeleton* s, OutputDesc* desc, Span* span, const SpanExtent& extent,
                    int32_t x) {
    ShadingBatch* b = s->batch;
    ShdrContext* ctx = s->renderer->shdrContext;
    const int32_t es = edgeSubsamplesOf(s);
    const int32_t layout = span->layout;
    const bool sub = subSampling(es, layout);
    int32_t runs = 0, samples = 0;
    chunkNeeds(extent, es, &runs, &samples);
    Proc* proc = procOf(span);
    ZvStatus status = 0;
    // A full batch is shaded before this chunk goes in, and so is one with a different proc, since
    // flushBatch shades all its samples with the one proc stored there. The flush must come before
    // that proc is replaced below.
    if (b->chunkCount >= BATCH_SIZE || runs + b->runsUsed > BATCH_SIZE ||
        (sub && samples + ctx->sampleCount > BATCH_SIZE) || (b->runsUsed > 0 && proc != b->proc)) {
        status = flushBatch(s, desc);
        if (status != 0) return status;
    }
    const RTLL* lightList = lightListOf(span);
    // The set-up is skipped while proc, light list, layout and value count stay the same, which is
    // the usual gain for neighbouring spans of one primitive.
    if (b->runsUsed == 0 || proc != b->proc || lightList != b->lastLightList ||
        layout != b->layout || span->n != b->lastN) {
        status = prepareSpanProcs(s, proc);
        if (status != 0) return status;
        const LightSet lights = lightsOf(span);
        // A new light list alone does not force a flush; only lights that really differ do, as the
        // whole batch is shaded with one set. This must happen before takeLights replaces that
        // set.
        if (b->runsUsed > 0 && !sameLights(lights, b->lights)) {
            status = flushBatch(s, desc);
            if (status != 0) return status;
        }
        takeLights(s, lights);
        setRenderGlobals(s);
        b->proc = proc;
        b->layout = layout;
        // The count stays 0 until the layout has succeeded. Proc and layout are already stored by
        // then, so after a failure the old count could make the next span skip the set-up.
        b->lastN = 0;
        status = layoutShdrContext(s, layout, span->n);
        if (status != 0) return status;
        spanTargetsOf(span, ctx, &b->targets);
        b->lastLightList = lightList;
        b->lastN = span->n;
    }
    b->needs = needsOf(span);
    // Samples are appended after those already waiting; the first new index is kept so that just
    // the new ones are given this span's primitive below.
    const int32_t first = ctx->sampleCount;
    int32_t count = 0;
    interpolateChunkInto(ctx, span, b->targets, extent, b->runs + b->runsUsed, &count, first, es);
    // The record takes the run index before it is advanced: with 12 runs used and 5 new ones it
    // holds first run 12 and count 5, and the total then becomes 17.
    b->chunks[b->chunkCount++] = ChunkRecord{b->runsUsed, x, count};
    for (int32_t i = first; i < ctx->sampleCount && i < BATCH_SIZE; ++i)
        b->prims[i] = span->prim;
    b->runsUsed += count;
    return 0;
}

ZvStatus flushBatch(Skeleton* s, OutputDesc* desc) {
    ShadingBatch* b = s->batch;
    if (b == nullptr || b->runsUsed == 0) return 0;
    ShdrContext* ctx = s->renderer->shdrContext;
    const int32_t es = edgeSubsamplesOf(s);
    ZvStatus status = shadeBatch(s, b->proc, b->prims, b->layout, b->runs, ctx->sampleCount, 0);
    if (status == 0) {
        // The runs get their filtered colours first and are multiplied by alpha after that; the
        // other way round the filter would work on samples not yet multiplied.
        if (subSampling(es, b->layout)) filterSpans(b->runs, b->runsUsed, ctx, es);
        const bool own = (b->needs & SPAN_NEEDS_OWN_TRANSPARENCY) != 0 && rayTracing(s);
        if ((b->needs & VIS_NEEDS_TRANSPARENT) != 0 && !own) premultiplyRuns(b->runs, b->runsUsed);
        if (desc->rowBuffer != nullptr)
            for (int32_t i = 0; i < b->chunkCount; ++i) {
                // Chunks go out in the order they were added, each with its own start and its own
                // slice of the shared run array.
                const ChunkRecord& c = b->chunks[i];
                emitRuns(s, desc, c.runCount, c.x, b->runs + c.firstRun);
            }
    }
    // The reset also follows a failed shading, so the batch is dropped rather than shaded again by
    // the next flush.
    resetShdrBatch(s);
    return status;
}

// One span alone.
ZvStatus shadeSpan(Skeleton* s, OutputDesc* desc, Span* span, const SpanExtent& extent,
                   ShadedRun* runs, int32_t* runCount, int32_t /*x*/) {
    *runCount = 0;
    // This span uses the same shading context from sample 0, so waiting chunks must be shaded and
    // emitted first. It also has to precede takeLights, or they would be shaded with this span's
    // lights.
    ZvStatus status = flushBatch(s, desc);
    if (status != 0) return status;
    ShdrContext* ctx = s->renderer->shdrContext;
    const int32_t es = edgeSubsamplesOf(s);
    setRenderGlobals(s);
    takeLights(s, lightsOf(span));
    Proc* proc = procOf(span);
    status = prepareSpanProcs(s, proc);
    if (status == 0) status = layoutShdrContext(s, span->layout, span->n);
    if (status == 0) {
        setDeltas(span);
        interpolateChunk(ctx, span, extent, runs, runCount, 0, es);
        // One primitive stands for all samples here, where flushBatch hands over one for each
        // sample.
        Prim* surfaces[1] = {span->prim};
        status = shadeBatch(s, proc, surfaces, span->layout, runs, ctx->sampleCount, 1);
        if (status == 0 && subSampling(es, span->layout) && ctx->sampleCount > 2)
            filterSpans(runs, *runCount, ctx, es);
    }
    resetShdrBatch(s);
    return status;
}

// Layers.
bool compositeLayer(const ShadedRun* front, int32_t frontCount, const ShadedRun* back,
                    int32_t backCount, ShadedRun* out, int32_t* outCount,
                    void (*combine)(const float*, const float*, float*)) {
    // Cuts both lists at each other's run borders. Front widths 10, 10 over back widths 5, 15 give
    // 5, 5, 10: the first front run is split at 5, its rest ends at 10, and the second fits whole.
    // The result ends with the shorter list or at BATCH_SIZE runs.
    int32_t k = 0;
    int32_t i = 0;
    ShadedRun current = frontCount > 0 ? front[0] : ShadedRun{};
    int64_t position = 0;
    int64_t backEnd = 0;
    bool opaque = true;
    for (int32_t j = 0; j < backCount && k < BATCH_SIZE; ++j) {
        backEnd += back[j].width;
        while (position < backEnd && i < frontCount && k < BATCH_SIZE) {
            ShadedRun& o = out[k++];
            // The front run is copied first, so without a combine function its colour stands
            // unchanged.
            o = current;
            if (combine != nullptr) combine(current.color, back[j].color, o.color);
            // A front run that reaches past the back run gives up only the part up to the border;
            // the rest stays current for the next back run.
            if (position + current.width > backEnd) {
                const auto part = static_cast<int32_t>(backEnd - position);
                o.width = part;
                current.width -= part;
                position = backEnd;
            } else {
                o.width = current.width;
                position += current.width;
                if (++i < frontCount) current = front[i];
            }
            // One run below full alpha, or with an alpha that is not a number, keeps the layer
            // from hiding what lies behind. With no runs the answer stays true.
            if (!(o.color[3] >= 1.0f)) opaque = false;
        }
    }
    *outCount = k;
    return opaque;
}

void premultiplyRuns(ShadedRun* runs, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        float* c = runs[i].color;
        // Full alpha needs no scaling, and an alpha that is not a number is left as it is.
        if (!(c[3] < 1.0f)) continue;
        float a = c[3];
        // A negative alpha scales the colour by its size but ends as 0: red 0.8 with alpha -0.5
        // becomes red 0.4 with alpha 0, so the colour is added without covering anything.
        if (a < 0.0f) {
            c[3] = 0.0f;
            a = -a;
        }
        c[0] *= a;
        c[1] *= a;
        c[2] *= a;
    }
}

// Takes the spans behind through the same steps as a shaded one: to the leading sample, over the
// whole pixels, to the trailing sample. The deltas come first because the steps depend on them,
// and parts the chunk lacks are skipped.
void syncHiddenSpans(Span* span, const SpanExtent& extent) {
    for (Span* behind = span->next; behind != nullptr; behind = behind->next) {
        setDeltas(behind);
        if (extent.leading != 0) setSpanX(behind, extent.leadX);
        if (extent.interior > 0) advanceSpanVars(behind, extent.interior);
        if (extent.trailing != 0) setSpanX(behind, extent.trailX);
    }
}
