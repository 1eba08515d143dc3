// Span interpolation: where the samples of a stretch of one span lie (the
// extent of a pixel interval and its chunks), the span's values at those
// samples by forward differences, the extra edge sub-samples of ray-traced
// surfaces and their reduction to one colour per pixel.
//
// Invariants of an extent: positions are 16.16; a chunk count of 1 means the
// interval lies in one pixel (leading flag only); the runs of a chunk are one
// per pixel, the leading partial pixel first and the trailing one last, and
// their widths add up to the chunk's width.
#pragma once

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Span.h"
#include "renderer/system/ZvStatus.h"

struct ShadedRun;
struct ShdrContext;

// Layout bit: one sample per pixel; without it a chunk is shaded once.
constexpr int32_t LAYOUT_PER_PIXEL = 0x200;

struct SpanExtent {
    uint16_t fraction0;    // of x0
    uint16_t fraction1;    // of x1; 65535 when x1 lies on a pixel boundary
    int16_t firstFull;     // first whole pixel
    int16_t last;          // the trailing pixel
    int32_t leadCoverage;  // 16.16
    int32_t trailCoverage; // 16.16
    int16_t interior;      // whole pixels between the two partial ones
    int16_t chunks;        // interior + 2, 1 inside one pixel
    int32_t width;         // x1 - x0
    int32_t leadX;         // sample x of the leading pixel
    int32_t firstCentreX;  // centre of the first interior pixel, 0 without one
    int32_t trailX;        // sample x of the trailing pixel
    int16_t leading;       // the leading pixel belongs to the stretch
    int16_t trailing;      // the trailing pixel belongs to the stretch
};

inline SpanExtent setSpanExtent(int32_t x0, int32_t x1) {
    constexpr int32_t kOne = 0x10000;
    constexpr int32_t kHalf = 0x8000;
    SpanExtent e{};
    e.fraction0 = static_cast<uint16_t>(x0 & 0xFFFF);
    const int32_t f1 = x1 & 0xFFFF;
    e.fraction1 = static_cast<uint16_t>(f1 == 0 ? 65535 : f1);
    e.firstFull = static_cast<int16_t>((x0 >> 16) + 1);
    e.last = static_cast<int16_t>((x1 >> 16) - (f1 == 0 ? 1 : 0));
    e.leadCoverage = kOne - e.fraction0;
    e.trailCoverage = f1 == 0 ? kOne : f1;
    e.interior = static_cast<int16_t>(e.last - e.firstFull);
    e.chunks = static_cast<int16_t>(e.interior < 0 ? 1 : e.interior + 2);
    e.width = x1 - x0;
    e.leadX = e.fraction0 >= kHalf ? x0 : (x0 & ~0xFFFF) + kHalf;
    e.firstCentreX = e.interior > 0 ? (x0 & ~0xFFFF) + 0x18000 : 0;
    e.trailX = e.fraction1 <= kHalf ? x1 : static_cast<int32_t>(e.last) * 0x10000 + kHalf;
    e.leading = 1;
    e.trailing = static_cast<int16_t>(e.interior >= 0 ? 1 : 0);
    if (e.interior < 0) {
        e.leadCoverage = e.width;
        if (e.fraction0 > kHalf)
            e.leadX = x0;
        else if (e.fraction1 < kHalf)
            e.leadX = x1;
        else
            e.leadX = (x0 & ~0xFFFF) + kHalf;
    }
    return e;
}

// Where a span's values go in the shading context: one entry per array of
// the span's layout (at most 10 named ones plus the extras), each taking
// count values from value from on into the array's stride-float slots.
// Invariant: the list holds only while the context's arrays stay where they
// were when it was made (a sizing of the context may move them).
struct SpanTarget {
    float* base;
    int32_t stride;
    int32_t from;
    int32_t count;
};

struct SpanTargets {
    SpanTarget t[10 + SPAN_MAX_VALUES];
    int32_t n;
};

void spanTargetsOf(const Span* span, ShdrContext* ctx, SpanTargets* targets);

// Samples per chunk: 32, or 15 and 7 with 2 and 3 edge sub-samples.
inline int32_t chunkSamples(int32_t edgeSubsamples) {
    return edgeSubsamples == 3 ? 7 : (edgeSubsamples == 2 ? 15 : 32);
}

// Walks the chunks of an extent. next() answers false after the last chunk;
// chunk and x hold the current chunk's extent and its left x.
struct ChunkWalk {
    SpanExtent whole;
    SpanExtent chunk;
    int32_t x;
    int32_t p;
    int32_t done;  // interior pixels handed out
    int32_t index; // chunks handed out
    bool finished;

    ChunkWalk(const SpanExtent& extent, int32_t x0, int32_t samples);
    bool next();
};

// Sub-sampling applies: 2 or 3 edge sub-samples and eye rays or hit records
// in the layout.
inline bool subSampling(int32_t edgeSubsamples, int32_t layout) {
    return (edgeSubsamples == 2 || edgeSubsamples == 3) && (layout & (VAR_RAYS | VAR_HITS)) != 0 &&
           (layout & LAYOUT_PER_PIXEL) != 0;
}

// out[i] = a[i] + k x d[i] for i below n, four at a time where the vector
// unit allows: the same single-precision product and sum for every value.
inline void spanAddScaled(float* out, const float* a, float k, const float* d, int32_t n) {
    int32_t i = 0;
#if defined(__SSE__)
    const __m128 kk = _mm_set1_ps(k);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i,
                      _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(kk, _mm_loadu_ps(d + i))));
#else
    for (; i + 4 <= n; ++i)
        out[i] = a[i] + k * d[i];
#endif
    switch (n - i) {
    case 3:
        out[i + 2] = a[i + 2] + k * d[i + 2];
        [[fallthrough]];
    case 2:
        out[i + 1] = a[i + 1] + k * d[i + 1];
        [[fallthrough]];
    case 1:
        out[i] = a[i] + k * d[i];
        break;
    default:
        break;
    }
}

// The span's current values at x (16.16), from its values at the left end.
inline void setSpanX(Span* span, int32_t x) {
    float t = static_cast<float>(static_cast<int64_t>(x) - span->leftX) * (1.0f / 65536.0f);
    if (t < 0.0f) t = 0.0f;
    spanAddScaled(span->current, span->values, t, span->deltas, span->n);
    if ((span->layout & VAR_FOOTPRINT) != 0) {
        span->prevAtX[0] = span->prevUV[0] + t * span->prevUVRate[0];
        span->prevAtX[1] = span->prevUV[1] + t * span->prevUVRate[1];
        span->prevAtX[2] = span->prevDepth + t * span->prevDepthRate;
    }
}
// Moves the current values n pixels on.
void advanceSpanVars(Span* span, int32_t n);
// The current values into sample i of the context.
void storeSample(const Span* span, ShdrContext* ctx, int32_t i);
// The same with the span's targets made beforehand by spanTargetsOf.
void storeSampleInto(const Span* span, ShdrContext* ctx, const SpanTargets& targets, int32_t i);

// n pixels from the current values on: the first at the current x, each
// next one pixel right, sub-sampled with 2 or 4 samples per pixel; answers
// the next free sample.
int32_t interpolatePixels(Span* span, ShdrContext* ctx, int32_t first, int32_t n,
                          int32_t edgeSubsamples);

// The samples of the leading and the trailing partial pixel, with their
// item; answer the next free sample.
int32_t leadingSubsamples(Span* span, ShdrContext* ctx, const SpanExtent& extent, int32_t first,
                          int32_t edgeSubsamples);
int32_t trailingSubsamples(Span* span, ShdrContext* ctx, const SpanExtent& extent, int32_t first,
                           int32_t edgeSubsamples);

// The samples and runs of one chunk of a span from sample first; the run
// count goes to *runCount and the context's sample count is set.
void interpolateChunk(ShdrContext* ctx, Span* span, const SpanExtent& extent, ShadedRun* runs,
                      int32_t* runCount, int32_t first, int32_t edgeSubsamples);
// The same with the span's targets made beforehand by spanTargetsOf.
void interpolateChunkInto(ShdrContext* ctx, Span* span, const SpanTargets& targets,
                          const SpanExtent& extent, ShadedRun* runs, int32_t* runCount,
                          int32_t first, int32_t edgeSubsamples);

// Reduces the sub-samples of each item to run i's colour pair.
void filterSpans(ShadedRun* runs, int32_t runCount, const ShdrContext* ctx, int32_t edgeSubsamples);
