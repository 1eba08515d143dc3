// Span extents, chunks, interpolation at the samples and sub-sample filters.
#include "renderer/scanline/SpanInterp.h"

#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Span.h"

namespace {

// Turns a stretch of one span into shading samples in the context's arrays and into one run per
// pixel, and later folds the shaded sub-samples back into those runs. ChunkWalk cuts an extent
// into pieces of at most p pixels. For each piece the chunk interpolator positions the span with
// setSpanX, steps across the interior by adding deltas, and writes through a SampleWriter guided
// by a SpanTargets list. When sub-sampling applies, it also records an item per pixel.
// filterSpans, run once colorPairs holds the shaded results, pairs item i with run i, so items and
// runs must be in the same left-to-right order. The deltas must already be per pixel.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kHalf = 0x8000;

// Adds an array to the list if the context has it and the span carries all of its values. An array
// that would read past the span's n values is left out whole, never filled in part.
void addTarget(SpanTargets* list, float* base, int32_t stride, int32_t from, int32_t count,
               int32_t limit) {
    if (base == nullptr || from + count > limit) return;
    list->t[list->n++] = SpanTarget{base, stride, from, count};
}

// A non-null uvRight stands for all the footprint arrays: store writes depthRight, uvDown and
// depthDown without testing them. The last condition keeps v, at uvIndex + 1, inside the span's
// values.
bool footprintOf(const Span* span, const ShdrContext* ctx) {
    return (span->layout & VAR_FOOTPRINT) != 0 && (span->layout & VAR_UV) != 0 &&
           ctx->uvRight != nullptr && span->uvIndex + 1 < span->n;
}

// What a chunk of one span writes per sample: the targets, and whether the
// back-facing flag and the footprint neighbours go along.
struct SampleWriter {
    // Held by pointer, so the list must outlive the writer.
    const SpanTargets* targets;
    const Span* span;
    ShdrContext* ctx;
    bool backFaces;
    uint8_t backFacing;
    bool footprint;

    // Settles once per chunk which optional arrays are written, so that store does not repeat the
    // layout tests for each sample.
    SampleWriter(const Span* s, ShdrContext* c, const SpanTargets& list)
        : targets(&list), span(s), ctx(c),
          backFaces((s->layout & VAR_BACKFACE) != 0 && c->backFaces != nullptr),
          backFacing((s->state & SPAN_BACK_FACING) != 0 ? 1 : 0), footprint(footprintOf(s, c)) {}

    // Sample i from the values v (and the previous line's u, v, depth at x).
    void store(int32_t i, const float* v, const float* prev) const {
        // Sample i is not checked against the capacity here; callers must make sure it fits. Each
        // target has 1 to 4 values, and the cases fall through from the highest one down to value
        // 0.
        const SpanTarget* t = targets->t;
        for (const SpanTarget* end = t + targets->n; t != end; ++t) {
            float* out = t->base + static_cast<size_t>(i) * t->stride;
            const float* in = v + t->from;
            switch (t->count) {
            case 4:
                out[3] = in[3];
                [[fallthrough]];
            case 3:
                out[2] = in[2];
                [[fallthrough]];
            case 2:
                out[1] = in[1];
                [[fallthrough]];
            default:
                out[0] = in[0];
            }
        }
        if (backFaces) ctx->backFaces[i] = backFacing;
        // The right neighbour is this sample plus one pixel's deltas. The lower neighbour comes
        // from prev, the values at the same x on the previous line. Value 2 serves as the depth.
        if (footprint) {
            const int32_t uv = span->uvIndex;
            ctx->uvRight[2 * i] = v[uv] + span->deltas[uv];
            ctx->uvRight[2 * i + 1] = v[uv + 1] + span->deltas[uv + 1];
            ctx->depthRight[i] = v[2] + span->deltas[2];
            ctx->uvDown[2 * i] = prev[0];
            ctx->uvDown[2 * i + 1] = prev[1];
            ctx->depthDown[i] = prev[2];
        }
    }
};

// Without an item array, or with a full one, the item is dropped silently while its samples are
// still stored.
void addItem(ShdrContext* ctx, int32_t kind, int32_t first) {
    if (ctx->items == nullptr || ctx->itemCount >= ctx->capacity) return;
    ctx->items[ctx->itemCount++] = ShdrItem{kind, first};
}

// Samples of the span at the given x, in order.
int32_t samplesAt(Span* span, const SampleWriter& w, const int32_t* xs, int32_t count,
                  int32_t first) {
    for (int32_t k = 0; k < count && first < w.ctx->capacity; ++k) {
        // Each position is computed afresh from the left end, so no rounding builds up between
        // samples. An x left of the span takes the left end's values, while an x beyond the right
        // end extrapolates. The call leaves span->current at the last x.
        setSpanX(span, xs[k]);
        w.store(first++, span->current, span->prevAtX);
    }
    return first;
}

} // namespace

void spanTargetsOf(const Span* span, ShdrContext* ctx, SpanTargets* list) {
    const int32_t layout = span->layout;
    const int32_t n = span->n;
    list->n = 0;
    addTarget(list, ctx->positions, 3, 0, 3, n);
    if ((layout & VAR_NORMAL) != 0)
        addTarget(list, ctx->normals, 3, varIndex(layout, VAR_NORMAL), 3, n);
    if ((layout & VAR_REFLECT) != 0)
        addTarget(list, ctx->reflections, 3, varIndex(layout, VAR_REFLECT), 3, n);
    if ((layout & VAR_NDOTV) != 0)
        addTarget(list, ctx->nDotV, 1, varIndex(layout, VAR_NDOTV), 1, n);
    if ((layout & VAR_UV) != 0) addTarget(list, ctx->uv, 2, varIndex(layout, VAR_UV), 2, n);
    if ((layout & VAR_COLOR) != 0)
        addTarget(list, ctx->colors, 3, varIndex(layout, VAR_COLOR), 3, n);
    if ((layout & VAR_TANGENTS) != 0) {
        const int32_t at = varIndex(layout, VAR_TANGENTS);
        // The layout bit covers six values: the first three go to tangentsU, the next three to
        // tangentsV.
        addTarget(list, ctx->tangentsU, 3, at, 3, n);
        addTarget(list, ctx->tangentsV, 3, at + 3, 3, n);
    }
    if ((layout & VAR_FOURVEC) != 0)
        addTarget(list, ctx->fourVecs, 4, varIndex(layout, VAR_FOURVEC), 4, n);
    // The extras are separate one-value arrays of capacity floats laid end to end. With a capacity
    // of 64, sample 5 of extra 2 lies at 2 * 64 + 5 = 133. Extras beyond the span's values are not
    // written.
    if (ctx->extras != nullptr) {
        const int32_t start = varIndex(layout, 0);
        for (int32_t j = 0; j < ctx->extraCount && start + j < n; ++j)
            addTarget(list, ctx->extras + static_cast<size_t>(j) * ctx->capacity, 1, start + j, 1,
                      n);
    }
}

// Extents and chunks.

ChunkWalk::ChunkWalk(const SpanExtent& extent, int32_t x0, int32_t samples)
    : whole(extent), chunk(extent), x(x0), p(samples), done(0), index(0), finished(false) {}

// Example with p = 32 and 70 interior pixels, 72 in all: the first chunk has the leading pixel and
// 31 interior ones, the second 32 interior ones, and the last the remaining 7 and the trailing
// pixel.
bool ChunkWalk::next() {
    if (finished) return false;
    // chunk still holds the previous piece here, so its width and interior count must be taken
    // before it is overwritten below.
    if (index > 0) {
        x += chunk.width;
        done += chunk.interior > 0 ? chunk.interior : 0;
    }
    ++index;
    // The whole extent fits in one chunk, which also covers an interval inside a single pixel.
    if (whole.chunks <= p) {
        if (index > 1) return false;
        chunk = whole;
        finished = true;
        return true;
    }
    chunk = whole;
    chunk.firstCentreX = whole.firstCentreX + done * kOne;
    // The leading pixel uses one of the p places, which leaves p - 1 for interior pixels.
    if (index == 1) {
        chunk.trailing = 0;
        chunk.interior = static_cast<int16_t>(p - 1);
        chunk.width = (p - 1) * kOne + whole.leadCoverage;
        return true;
    }
    chunk.leading = 0;
    // This is the last chunk if the interior pixels left plus the trailing one fit in p.
    if (p + done >= whole.interior + 1) {
        const int32_t remaining = whole.interior - done;
        chunk.interior = static_cast<int16_t>(remaining);
        // With p = 32 and 31 interior pixels, the first chunk takes them all and this one holds
        // just the trailing pixel, so it has no interior centre.
        if (remaining <= 0) chunk.firstCentreX = 0;
        chunk.width = remaining * kOne + whole.trailCoverage;
        finished = true;
        return true;
    }
    chunk.trailing = 0;
    chunk.interior = static_cast<int16_t>(p);
    chunk.width = p * kOne;
    return true;
}

// Steps from wherever current stands, unlike setSpanX, which starts at the left end. The previous
// line's values must move along, or the footprint would mix two positions.
void advanceSpanVars(Span* span, int32_t n) {
    const auto k = static_cast<float>(n);
    spanAddScaled(span->current, span->current, k, span->deltas, span->n);
    if ((span->layout & VAR_FOOTPRINT) != 0) {
        span->prevAtX[0] += k * span->prevUVRate[0];
        span->prevAtX[1] += k * span->prevUVRate[1];
        span->prevAtX[2] += k * span->prevDepthRate;
    }
}

namespace {

// Forward differences: the current values in the first sample, the per-pixel
// differences added once per following pixel.
int32_t pixelsFrom(Span* span, const SampleWriter& wr, int32_t first, int32_t n,
                   int32_t edgeSubsamples) {
    ShdrContext* ctx = wr.ctx;
    const int32_t count = span->n;
    // Works on copies, so span->current and prevAtX stay at the first pixel. A caller that goes on
    // from here must move them itself.
    float v[SPAN_MAX_VALUES];
    float prev[3] = {span->prevAtX[0], span->prevAtX[1], span->prevAtX[2]};
    for (int32_t i = 0; i < count; ++i)
        v[i] = span->current[i];
    const bool footprint = (span->layout & VAR_FOOTPRINT) != 0;
    const bool sub = subSampling(edgeSubsamples, span->layout);
    // Offsets from the pixel centre, in pixels. The left border at -0.5 is missing because it is
    // the +0.5 sample of the pixel before; the first pixel needs it stored beforehand.
    static const float kTwo[2] = {0.0f, 0.5f};
    static const float kFour[4] = {-0.25f, 0.0f, 0.25f, 0.5f};
    const float* offsets = edgeSubsamples == 3 ? kFour : kTwo;
    const int32_t per = !sub ? 1 : (edgeSubsamples == 3 ? 4 : 2);
    // Index of the offset 0.0 in the chosen table; the item refers to that sample.
    const int32_t centre = edgeSubsamples == 3 ? 1 : 0;
    float w[SPAN_MAX_VALUES];
    float pw[3];
    for (int32_t k = 0; k < n; ++k) {
        if (!sub) {
            if (first >= ctx->capacity) break;
            wr.store(first++, v, prev);
        } else {
            // A pixel's sub-samples are stored all together or not at all, so an item never refers
            // to half a pixel.
            if (first + per > ctx->capacity) break;
            addItem(ctx, SHDR_ITEM_INTERIOR, first + centre);
            for (int32_t s = 0; s < per; ++s) {
                const float f = offsets[s];
                spanAddScaled(w, v, f, span->deltas, count);
                pw[0] = prev[0] + f * span->prevUVRate[0];
                pw[1] = prev[1] + f * span->prevUVRate[1];
                pw[2] = prev[2] + f * span->prevDepthRate;
                wr.store(first++, w, pw);
            }
        }
        // v + 1 x d is v + d exactly.
        spanAddScaled(v, v, 1.0f, span->deltas, count);
        if (footprint) {
            prev[0] += span->prevUVRate[0];
            prev[1] += span->prevUVRate[1];
            prev[2] += span->prevDepthRate;
        }
    }
    return first;
}

// The partial pixels' sub-samples around the boundary c nearest the span's
// inside, by the distance e of the sample x from it.
int32_t leadingFrom(Span* span, const SampleWriter& wr, const SpanExtent& extent, int32_t first,
                    int32_t edgeSubsamples) {
    // c is the right border of the pixel holding leadX, and e lies between 1 and 0x10000.
    const int32_t c = (extent.leadX & ~0xFFFF) + kOne;
    const int32_t e = c - extent.leadX;
    int32_t xs[3];
    int32_t count;
    if (edgeSubsamples == 2) {
        count = 2;
        // For leadX = 5.5 the samples are 5.5 and 6.0. For 5.9 both fall on 6.0, which keeps the
        // sample count fixed for the filter.
        xs[0] = e < kHalf ? c : c - kHalf;
        xs[1] = c;
    } else {
        count = 3;
        // The three samples are a quarter pixel apart in ascending x, and the group shifts with
        // leadX: 5.9 gives 6.0, 6.25, 6.5; 5.75 gives 5.75, 6.0, 6.25; 5.5 gives 5.5, 5.75, 6.0.
        if (e < 0x4000) {
            xs[0] = c, xs[1] = c + 0x4000, xs[2] = c + kHalf;
        } else if (e < kHalf) {
            xs[0] = c - 0x4000, xs[1] = c, xs[2] = c + 0x4000;
        } else {
            xs[0] = c - kHalf, xs[1] = c - 0x4000, xs[2] = c;
        }
    }
    if (first + count > wr.ctx->capacity) return first;
    addItem(wr.ctx, SHDR_ITEM_LEADING, first);
    return samplesAt(span, wr, xs, count, first);
}

int32_t trailingFrom(Span* span, const SampleWriter& wr, const SpanExtent& extent, int32_t first,
                     int32_t edgeSubsamples) {
    // c is the left border of the trailing pixel. The multiplication, unlike a left shift, is well
    // defined for a negative pixel number in every C++ standard.
    const int32_t c = static_cast<int32_t>(extent.last) * 0x10000;
    const int32_t e = extent.trailX - c;
    int32_t xs[3];
    int32_t count;
    if (edgeSubsamples == 2) {
        count = 2;
        xs[0] = c;
        xs[1] = e < kHalf ? c : c + kHalf;
    } else {
        count = 3;
        // Mirrors the leading case: trailX = 9.1 gives 8.5, 8.75, 9.0 and trailX = 9.5 gives 9.0,
        // 9.25, 9.5. The order stays ascending, so the sample farthest right comes last, where the
        // trailing filter has its largest weight.
        if (e < 0x4000) {
            xs[0] = c - kHalf, xs[1] = c - 0x4000, xs[2] = c;
        } else if (e < kHalf) {
            xs[0] = c - 0x4000, xs[1] = c, xs[2] = c + 0x4000;
        } else {
            xs[0] = c, xs[1] = c + 0x4000, xs[2] = c + kHalf;
        }
    }
    if (first + count > wr.ctx->capacity) return first;
    addItem(wr.ctx, SHDR_ITEM_TRAILING, first);
    return samplesAt(span, wr, xs, count, first);
}

} // namespace

// Builds the target list for this one sample; for several samples of a span, storeSampleInto
// reuses a list.
void storeSample(const Span* span, ShdrContext* ctx, int32_t i) {
    SpanTargets list;
    spanTargetsOf(span, ctx, &list);
    SampleWriter(span, ctx, list).store(i, span->current, span->prevAtX);
}

void storeSampleInto(const Span* span, ShdrContext* ctx, const SpanTargets& targets, int32_t i) {
    SampleWriter(span, ctx, targets).store(i, span->current, span->prevAtX);
}

int32_t interpolatePixels(Span* span, ShdrContext* ctx, int32_t first, int32_t n,
                          int32_t edgeSubsamples) {
    SpanTargets list;
    spanTargetsOf(span, ctx, &list);
    return pixelsFrom(span, SampleWriter(span, ctx, list), first, n, edgeSubsamples);
}

int32_t leadingSubsamples(Span* span, ShdrContext* ctx, const SpanExtent& extent, int32_t first,
                          int32_t edgeSubsamples) {
    SpanTargets list;
    spanTargetsOf(span, ctx, &list);
    return leadingFrom(span, SampleWriter(span, ctx, list), extent, first, edgeSubsamples);
}

int32_t trailingSubsamples(Span* span, ShdrContext* ctx, const SpanExtent& extent, int32_t first,
                           int32_t edgeSubsamples) {
    SpanTargets list;
    spanTargetsOf(span, ctx, &list);
    return trailingFrom(span, SampleWriter(span, ctx, list), extent, first, edgeSubsamples);
}

void interpolateChunk(ShdrContext* ctx, Span* span, const SpanExtent& extent, ShadedRun* runs,
                      int32_t* runCount, int32_t first, int32_t edgeSubsamples) {
    SpanTargets list;
    spanTargetsOf(span, ctx, &list);
    interpolateChunkInto(ctx, span, list, extent, runs, runCount, first, edgeSubsamples);
}

void interpolateChunkInto(ShdrContext* ctx, Span* span, const SpanTargets& targets,
                          const SpanExtent& extent, ShadedRun* runs, int32_t* runCount,
                          int32_t first, int32_t edgeSubsamples) {
    const SampleWriter wr(span, ctx, targets);
    const bool perPixel = (span->layout & LAYOUT_PER_PIXEL) != 0;
    if (!perPixel) {
        // One sample shades the chunk: the first one it would have.
        setSpanX(span, extent.leading != 0
                           ? extent.leadX
                           : (extent.interior > 0 ? extent.firstCentreX : extent.trailX));
        wr.store(first, span->current, span->prevAtX);
        // A single run spans the whole chunk, and no item is added, so filterSpans has nothing to
        // reduce for it.
        runs[0].width = extent.width;
        *runCount = 1;
        ctx->sampleCount = first + 1;
        return;
    }
    // With the chunk sizes of chunkSamples a chunk needs at most 32 samples. For instance, 15
    // pixels with 2 sub-samples, the first one leading, take 2 + 1 + 14 * 2 = 31.
    const bool sub = subSampling(edgeSubsamples, span->layout);
    int32_t sample = first;
    int32_t r = 0;
    if (extent.leading != 0) {
        if (sub) {
            sample = leadingFrom(span, wr, extent, sample, edgeSubsamples);
        } else {
            setSpanX(span, extent.leadX);
            wr.store(sample++, span->current, span->prevAtX);
        }
        runs[r++].width = extent.leadCoverage;
    }
    if (extent.interior > 0) {
        if (sub) {
            // The left border of the first interior pixel, which the inner filter reads as that
            // pixel's first sample. It gets no item of its own.
            const int32_t left[1] = {extent.firstCentreX - kHalf};
            sample = samplesAt(span, wr, left, 1, sample);
        }
        // The samples before this moved span->current, and pixelsFrom starts from current, so the
        // position must be set again.
        setSpanX(span, extent.firstCentreX);
        sample = pixelsFrom(span, wr, sample, extent.interior, sub ? edgeSubsamples : 1);
        for (int32_t k = 0; k < extent.interior; ++k)
            runs[r++].width = kOne;
    }
    if (extent.trailing != 0) {
        if (sub) {
            sample = trailingFrom(span, wr, extent, sample, edgeSubsamples);
        } else {
            setSpanX(span, extent.trailX);
            wr.store(sample++, span->current, span->prevAtX);
        }
        runs[r++].width = extent.trailCoverage;
    }
    *runCount = r;
    // Ends the range of valid samples, against which filterSpans checks its reads.
    ctx->sampleCount = sample;
}

// The filters of the sub-samples.
void filterSpans(ShadedRun* runs, int32_t runCount, const ShdrContext* ctx,
                 int32_t edgeSubsamples) {
    // The weights of each filter add up to 1 within rounding, and the edge filters favour the
    // sample on the outer side of the stretch.
    static const float kLead2[2] = {0.66666f, 0.33333f};
    static const float kTrail2[2] = {0.33333f, 0.66666f};
    static const float kLead3[3] = {0.57142857f, 0.28571429f, 0.14285714f};
    static const float kTrail3[3] = {0.14285714f, 0.28571429f, 0.57142857f};
    static const float kInner2[3] = {0.25f, 0.5f, 0.25f};
    static const float kInner3[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
    const bool three = edgeSubsamples == 3;
    // Runs without an item keep the colour they have.
    for (int32_t i = 0; i < ctx->itemCount && i < runCount; ++i) {
        const ShdrItem& item = ctx->items[i];
        const float* w;
        int32_t count, start;
        if (item.kind == SHDR_ITEM_LEADING || item.kind == SHDR_ITEM_TRAILING) {
            const bool lead = item.kind == SHDR_ITEM_LEADING;
            w = three ? (lead ? kLead3 : kTrail3) : (lead ? kLead2 : kTrail2);
            count = three ? 3 : 2;
            start = item.firstSample;
        } else {
            w = three ? kInner3 : kInner2;
            count = three ? 5 : 3;
            // Steps back from the centre sample to the left border. With 3 sub-samples after a
            // leading pixel, samples 0 to 2 are the leading ones, 3 is the left border and 4 to 7
            // the first interior pixel; its item names 5, so the filter reads 3 to 7.
            start = item.firstSample - (three ? 2 : 1);
        }
        // If some of the samples were not stored, the run is left unchanged.
        if (start < 0 || start + count > ctx->sampleCount) continue;
        float sum[8] = {};
        for (int32_t k = 0; k < count; ++k) {
            // Each sample has eight floats: four of colour, then four of transmission.
            const float* pair = ctx->colorPairs + static_cast<size_t>(start + k) * 8;
            for (int c = 0; c < 8; ++c)
                sum[c] += w[k] * pair[c];
        }
        for (int c = 0; c < 4; ++c) {
            runs[i].color[c] = sum[c];
            runs[i].transmit[c] = sum[4 + c];
        }
    }
}
