// Visible-span resolution: along one scan line the spans go into a stack
// ordered by depth at the current x (nearest first); the line is swept left
// to right and at every event (a span ends, or two neighbours cross in
// depth) the stretch since the last event goes to the output descriptor's
// drawing operation with the front span.
//
// Invariants: everything left of the current x is drawn; the next event is
// the smallest next event of the stack's spans (0x7FFFFFFF when empty);
// spans that left the stack wait on the finished list until the line ends.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct OutputDesc;
struct Prim;
struct Renderer;
struct Skeleton;
struct Span;

// No event.
constexpr int32_t VIS_NO_EVENT = 0x7FFFFFFF;

// The needs bit of a procedure that lets light through.
constexpr int32_t VIS_NEEDS_TRANSPARENT = 0x400;

ZvStatus startVisible(Skeleton* skeleton);
ZvStatus addSpan(Renderer* renderer, OutputDesc* desc, Span* span, Prim* prim);
ZvStatus flushLine(Renderer* renderer, OutputDesc* desc);
void endVisible(Skeleton* skeleton);

void visAdvance(Skeleton* skeleton, int32_t x);
void visInsert(Skeleton* skeleton, Span* span, Prim* prim);
void visCrossings(Skeleton* skeleton);

// Where the span behind comes in front: 1 with *eventX set 1/512 pixel past
// the crossing, 0 when there is none before the span behind ends.
int32_t a_X_b(const Span* front, const Span* behind, int32_t* eventX, int32_t x);
