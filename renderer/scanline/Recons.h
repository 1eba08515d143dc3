// Span set-up: on every scan line the active edges pair into spans of one
// primitive (a left polygon edge with its right partner, a line edge on its
// own), with the values at both ends, handed to visible-span resolution.
//
// Invariant: a span taken from the pool on a line is handed to addSpan or
// given back on that line, and a replacement start set on a line is used or
// cleared on that line.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct EdgeTracker;
struct LEN;
struct OutputDesc;
struct PEN;
struct Renderer;
struct Skeleton;
struct Span;

// The scan step of a line: every tracker of the active band in x order, then
// the line's flush.
ZvStatus recons(Renderer* renderer, OutputDesc* desc);

// The edge classes' pairing operations.
ZvStatus reconsPEN(Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker);
ZvStatus reconsLEN(Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker);

// Fills a span between two polygon edges on the current line: 1 when a span
// was made, 0 when it is empty.
int32_t spanPEN(Skeleton* skeleton, OutputDesc* desc, Span* span, PEN* left, PEN* right);

// Fills a span of a line edge, at least one pixel wide; always 1.
int32_t spanLEN(Skeleton* skeleton, OutputDesc* desc, Span* span, LEN* len);

// Turns the end-to-end differences into per-pixel rates once.
void setDeltas(Span* span);

// Forwarders of the frame start and end to visible-span resolution.
ZvStatus startFrameVisible(Skeleton* skeleton);
ZvStatus endFrameVisible(Skeleton* skeleton);
