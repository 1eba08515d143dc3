// Visible-span resolution along one scan line.
#include "renderer/scanline/Visible.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "renderer/core/FastMath.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/scanline/DrawSpans.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Span.h"
#include "renderer/system/BlockMgr.h"

#if defined(__GNUC__)
#define SWEEP_INLINE inline __attribute__((always_inline))
#else
#define SWEEP_INLINE inline
#endif

namespace {

// A crossing is placed this far (1/512 pixel) past where it falls.
constexpr int32_t kPastCrossing = 128;
// An event met exactly moves on by 1/256 pixel.
constexpr int32_t kEventNudge = 0x100;

// saturatedInt with its common case first: the truncating conversion
// answers the one value INT32_MIN for every float it cannot hold (and for
// not-a-number), and only then do the saturating rules decide.
inline int32_t toIntSaturated(float v) {
#if defined(__SSE__)
    const int32_t r = _mm_cvtt_ss2si(_mm_set_ss(v));
    if (r != INT32_MIN) return r;
#endif
    return saturatedInt(v);
}

bool opaque(const Span* span) {
    const bool transparent =
        span->prim != nullptr && (span->prim->needs & VIS_NEEDS_TRANSPARENT) != 0;
    return !transparent && (span->state & SPAN_SHADOW_FACE) == 0;
}

float rightDepthF(const Span* span) {
    return static_cast<float>(span->rightDepth) / 65536.0f;
}

// a is wholly in front of b: its deepest end is nearer than b's nearest.
bool whollyInFront(const Span* a, const Span* b) {
    const float aFar = a->values[2] > rightDepthF(a) ? a->values[2] : rightDepthF(a);
    const float bNear = b->values[2] < rightDepthF(b) ? b->values[2] : rightDepthF(b);
    return aFar < bNear;
}

// a lies deeper than b at the current x (or at equal depth comes nearer
// more slowly).
bool deeper(const Span* a, const Span* b) {
    return a->depthAtX > b->depthAtX ||
           (a->depthAtX == b->depthAtX && a->depthSlope > b->depthSlope);
}

void unlinkSpan(Skeleton* s, Span* span) {
    if (span->previous != nullptr)
        span->previous->next = span->next;
    else
        s->spanStack = span->next;
    if (span->next != nullptr) span->next->previous = span->previous;
    span->next = nullptr;
    span->previous = nullptr;
}

// Links span before `at` (at the end when at is null, after `last`).
void linkBefore(Skeleton* s, Span* span, Span* at, Span* last) {
    span->next = at;
    span->previous = at != nullptr ? at->previous : last;
    if (span->previous != nullptr)
        span->previous->next = span;
    else
        s->spanStack = span;
    if (at != nullptr) at->previous = span;
}

PolyFrame* polyFrameOf(const Prim* prim) {
    if (prim == nullptr || prim->primClass == nullptr || prim->frameData == nullptr) return nullptr;
    if (prim->primClass->classId != PRIM_POLYGON) return nullptr;
    return static_cast<PolyFrame*>(prim->frameData);
}

// The span's surface id in the adaptive modes: the coplanar neighbour that
// ended where it starts gives its id, else a new one by facing.
void settleSurfaceId(Skeleton* s, Span* span, Prim* prim) {
    PolyFrame* frame = polyFrameOf(prim);
    if (frame == nullptr || frame->keptCount < 1 || frame->vertices == nullptr) return;
    const float k = (frame->state & POLY_BACK_FACING) != 0 ? -1.0f : 1.0f;
    const float* p = frame->vertices;
    const float facing =
        k * (frame->normal[0] * p[0] + frame->normal[1] * p[1] + frame->normal[2] * p[2]);
    Span* f = s->finished;
    while (f != nullptr) {
        Span* next = f->next;
        if (static_cast<int64_t>(f->rightX) < static_cast<int64_t>(span->unreplacedLeftX) - 100) {
            if (f->previous != nullptr)
                f->previous->next = next;
            else
                s->finished = next;
            if (next != nullptr) next->previous = f->previous;
            putBlock(s->spanPool, f);
        } else if (f->rightX == span->unreplacedLeftX && f->rightDepth == span->leftDepth &&
                   ((facing > 0.0f && f->surfaceId < 0) || (facing < 0.0f && f->surfaceId > 0))) {
            span->surfaceId = f->surfaceId;
            break;
        }
        f = next;
    }
    if (span->surfaceId == 0)
        span->surfaceId = facing < 0.0f ? s->nextPositiveId++ : s->nextNegativeId--;
    frame->surfaceId = span->surfaceId;
}

// Draws from the current x to x, cut to the raster: the spans of geometry
// far off it reach anywhere in the 16.16 range, wider than a drawn stretch
// can measure, and nothing outside the raster is drawn anyway.
ZvStatus drawTo(Renderer* renderer, OutputDesc* desc, Skeleton* s, int32_t x) {
    const ViewPort* vp = s->viewPort;
    const int32_t from = std::max(s->currentX, vp->x0);
    const int32_t to = std::max(std::min(x, vp->x1), from);
    return desc->drawVisible(renderer, desc, s->spanStack, from, to);
}

// Where the span behind comes in front (see a_X_b); inline for the sweep.
inline int32_t crossing(const Span* front, const Span* behind, int32_t* eventX, int32_t x) {
    if (!(behind->depthSlope < front->depthSlope)) return 0;
    const int32_t behindNear =
        behind->depthAtX < behind->rightDepth ? behind->depthAtX : behind->rightDepth;
    const int32_t frontFar =
        front->depthAtX > front->rightDepth ? front->depthAtX : front->rightDepth;
    if (!(behindNear < frontFar)) return 0;
    double e = static_cast<double>(front->rightDepth) - behind->rightDepth;
    const double d = static_cast<double>(front->rightX) - behind->rightX;
    if (d > 0 && front->depthSlope != 0)
        e -= d * front->depthSlopeF;
    else if (d < 0 && behind->depthSlope != 0)
        e -= d * behind->depthSlopeF;
    if (e < 1.0) return 0;
    const double r = (static_cast<double>(front->depthAtX) - behind->depthAtX) /
                     (static_cast<double>(behind->depthSlopeF) - front->depthSlopeF);
    const double t =
        static_cast<double>(x) + static_cast<double>(static_cast<int64_t>(r)) + kPastCrossing;
    if (t >= behind->rightX) return 0;
    *eventX = t > x ? static_cast<int32_t>(t) : x + kPastCrossing;
    return 1;
}

// The sweep's steps, inlined into the line's drivers (a call a span each
// is a fair part of their cost); the exported names wrap them.
SWEEP_INLINE void insertSpan(Skeleton* s, Span* span, Prim* prim) {
    if (s->aaaActive != 0 && span->surfaceId == 0) settleSurfaceId(s, span, prim);
    // Saturating conversions: the depths of geometry far off the raster may
    // lie beyond the 16.16 range.
    span->depthAtX = toIntSaturated(span->values[2] * 65536.0f);
    const int32_t e = toIntSaturated(span->deltas[2] * 65536.0f);
    const int64_t width = spanWidth(span);
    if (e != 0 && width > 0) {
        float slope = static_cast<float>(e) / static_cast<float>(width);
        if (slope > 32767.0f || slope < -32767.0f) slope = 0.0f;
        span->depthSlopeF = slope;
        span->depthSlope = static_cast<int32_t>(slope * 65536.0f);
        span->state &= ~SPAN_SLOPE_PENDING;
    } else {
        span->depthSlopeF = 0.0f;
        span->depthSlope = 0;
    }
    span->next = nullptr;
    span->previous = nullptr;
    span->state &= ~SPAN_RECHECK;
    span->nextEventX = span->rightX;
    Span* at = s->spanStack;
    Span* last = nullptr;
    while (at != nullptr &&
           !(at->depthAtX > span->depthAtX ||
             (at->depthAtX == span->depthAtX && at->depthSlope >= span->depthSlope))) {
        last = at;
        at = at->next;
    }
    linkBefore(s, span, at, last);
    if (span->next != nullptr) span->next->state |= SPAN_RECHECK;
    if (span->previous != nullptr) span->state |= SPAN_RECHECK;
}

SWEEP_INLINE void advanceStack(Skeleton* s, int32_t x) {
    s->currentX = x;
    s->nextEventX = VIS_NO_EVENT;
    Span* lastKept = nullptr;
    Span* span = s->spanStack;
    while (span != nullptr) {
        Span* next = span->next;
        if (span->rightX <= x) {
            unlinkSpan(s, span);
            span->next = s->finished;
            span->previous = nullptr;
            if (s->finished != nullptr) s->finished->previous = span;
            s->finished = span;
            if (next != nullptr) next->state |= SPAN_RECHECK;
            span = next;
            continue;
        }
        if (span->depthSlope != 0) {
            const int32_t left = toIntSaturated(span->values[2] * 65536.0f);
            span->depthAtX = toIntSaturated(
                static_cast<float>(left) +
                static_cast<float>(static_cast<int64_t>(x) - span->leftX) * span->depthSlopeF);
        }
        if (lastKept != nullptr && deeper(lastKept, span)) {
            // Nearer than the spans before it: it moves forward past them.
            if (span->next != nullptr) span->next->state |= SPAN_RECHECK;
            Span* at = lastKept;
            while (at->previous != nullptr && deeper(at->previous, span))
                at = at->previous;
            unlinkSpan(s, span);
            linkBefore(s, span, at, nullptr);
            at->state |= SPAN_RECHECK;
            if (span->previous == nullptr) {
                span->state &= ~SPAN_RECHECK;
                span->nextEventX = span->rightX;
            } else {
                span->state |= SPAN_RECHECK;
            }
        } else {
            lastKept = span;
            if (span->nextEventX == x) span->nextEventX += kEventNudge;
        }
        span = next;
    }
}

SWEEP_INLINE void settleEvents(Skeleton* s) {
    s->nextEventX = VIS_NO_EVENT;
    for (Span* span = s->spanStack; span != nullptr; span = span->next) {
        if ((span->state & SPAN_RECHECK) != 0) {
            span->state &= ~SPAN_RECHECK;
            span->nextEventX = span->rightX;
            if (span->previous != nullptr)
                crossing(span->previous, span, &span->nextEventX, s->currentX);
        }
        if (span->nextEventX < s->nextEventX) s->nextEventX = span->nextEventX;
    }
}

} // namespace

ZvStatus startVisible(Skeleton* s) {
    s->spanStack = nullptr;
    s->currentX = 0;
    s->nextEventX = VIS_NO_EVENT;
    s->recompute = 1;
    return 0;
}

void endVisible(Skeleton*) {}

ZvStatus addSpan(Renderer* renderer, OutputDesc* desc, Span* span, Prim* prim) {
    Skeleton* s = rendererSkeleton(renderer);
    if (span->rightX <= s->currentX) {
        putBlock(s->spanPool, span);
        return 0;
    }
    while (s->spanStack != nullptr && span->leftX >= s->nextEventX) {
        const ZvStatus status = drawTo(renderer, desc, s, s->nextEventX);
        if (status != 0) return status;
        advanceStack(s, s->nextEventX);
        settleEvents(s);
    }
    if (s->spanStack == nullptr) {
        visInsert(s, span, prim);
        s->currentX = span->leftX;
        s->nextEventX = span->rightX;
        return 0;
    }
    if ((s->flags & SKELETON_DEPTH_PASS) == 0) {
        for (const Span* t = s->spanStack; t != nullptr && whollyInFront(t, span); t = t->next) {
            if (!opaque(t)) continue;
            if (t->rightX >= span->rightX) {
                putBlock(s->spanPool, span);
            } else {
                visInsert(s, span, prim);
            }
            return 0;
        }
    }
    if (s->currentX < span->leftX) {
        const ZvStatus status = drawTo(renderer, desc, s, span->leftX);
        if (status != 0) return status;
        visAdvance(s, span->leftX);
    }
    insertSpan(s, span, prim);
    settleEvents(s);
    return 0;
}

void visInsert(Skeleton* s, Span* span, Prim* prim) {
    insertSpan(s, span, prim);
}

void visAdvance(Skeleton* s, int32_t x) {
    advanceStack(s, x);
}

void visCrossings(Skeleton* s) {
    settleEvents(s);
}

int32_t a_X_b(const Span* front, const Span* behind, int32_t* eventX, int32_t x) {
    return crossing(front, behind, eventX, x);
}

ZvStatus flushLine(Renderer* renderer, OutputDesc* desc) {
    Skeleton* s = rendererSkeleton(renderer);
    while (s->spanStack != nullptr) {
        const ZvStatus status = drawTo(renderer, desc, s, s->nextEventX);
        if (status != 0) return status;
        visAdvance(s, s->nextEventX);
        visCrossings(s);
    }
    // No run of the shading batch crosses into the next line.
    if (s->batch != nullptr) {
        const ZvStatus status = flushBatch(s, desc);
        if (status != 0) return status;
    }
    while (s->finished != nullptr) {
        Span* span = s->finished;
        s->finished = span->next;
        putBlock(s->spanPool, span);
    }
    s->currentX = 0;
    s->nextEventX = VIS_NO_EVENT;
    return 0;
}
