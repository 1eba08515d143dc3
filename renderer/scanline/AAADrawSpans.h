// Drawing the visible spans of the adaptive modes: each grid point an
// interval covers gets one colour from the span stack at its sample
// position, shaded anew or taken from its pixel's shared sample.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct AAAState;
struct OutputDesc;
struct Renderer;
struct Span;

// The output descriptor's drawing operation in modes 6 to 8 (x in 16.16
// grid units).
ZvStatus aaaDrawSpans(Renderer* renderer, OutputDesc* desc, Span* front, int32_t x0, int32_t x1);

// The colour pair of the stack at grid column k, sample position x (16.16):
// front to back, shadow-volume faces skipped, composited until opaque or a
// span that traces its own transparency under ray tracing.
ZvStatus aaaShadePoint(Renderer* renderer, AAAState* state, Span* front, int32_t k, int32_t x,
                       float* out);
