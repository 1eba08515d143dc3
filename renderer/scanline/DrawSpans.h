// Drawing the visible spans of modes 1 to 5: an interval of a line with its
// stack of spans (front first) is cut into chunks that fit one shading batch;
// a chunk of a single opaque span joins the batch, a transparent stack (or
// any stack while shadow volumes are on) is shaded layer by layer, counting
// shadow-volume faces on the way, and composited front to back; the runs go
// to the output descriptor's run builder.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct OutputDesc;
struct Renderer;
struct ShadedRun;
struct Skeleton;
struct Span;
struct SpanExtent;

// The renderer flag that turns on shadow volumes.
constexpr int16_t RENDERER_FLAG_SHADOW_VOLUMES = 0x2;
// The needs bit of a procedure that traces its own transparency.
constexpr int32_t SPAN_NEEDS_OWN_TRANSPARENCY = 0x2000000;

// The output descriptor's drawing operation in modes 1 to 5.
ZvStatus drawSpans(Renderer* renderer, OutputDesc* desc, Span* front, int32_t x0, int32_t x1);

// One chunk of a single opaque span into the batch.
ZvStatus bShadeSpan(Skeleton* skeleton, OutputDesc* desc, Span* span, const SpanExtent& extent,
                    int32_t x);

// Shades and emits what the batch holds; empties it.
ZvStatus flushBatch(Skeleton* skeleton, OutputDesc* desc);

// One chunk of one span alone into runs (at most 32); the run count goes to
// *runCount.
ZvStatus shadeSpan(Skeleton* skeleton, OutputDesc* desc, Span* span, const SpanExtent& extent,
                   ShadedRun* runs, int32_t* runCount, int32_t x);

// Merges front runs over back runs (both from the same x) into out through
// the combining procedure; answers whether every result is opaque.
bool compositeLayer(const ShadedRun* front, int32_t frontCount, const ShadedRun* back,
                    int32_t backCount, ShadedRun* out, int32_t* outCount,
                    void (*combine)(const float*, const float*, float*));

// Premultiplies the colours of runs whose alpha is below 1 (a negative alpha
// becomes 0 and its magnitude is the factor).
void premultiplyRuns(ShadedRun* runs, int32_t n);

// Brings the spans behind span to the end of the chunk.
void syncHiddenSpans(Span* span, const SpanExtent& extent);
