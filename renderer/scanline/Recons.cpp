// Span set-up: pairing the active edges of a line into spans.
#include "renderer/scanline/Recons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/Edges.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/Visible.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/FixedPoint.h"

namespace {

constexpr float kInv65536 = 1.0f / 65536.0f;

// Spans narrower than this are slivers that are not drawn.
constexpr int32_t kSliver = 0x100;

// The whole line at or below a 16.16 y; the lowest y is its own line.
int32_t lineOf(int32_t y) {
    return y == INT32_MIN ? INT32_MIN : (y - 1) & ~0xFFFF;
}

ZvStatus report(const Skeleton* s, ZvStatus status) {
    return errorHandler(status, s->libContext, nullptr);
}

PolyFrame* polyFrameOf(const Prim* prim) {
    if (prim == nullptr || prim->primClass == nullptr || prim->frameData == nullptr) return nullptr;
    if (prim->primClass->classId != PRIM_POLYGON) return nullptr;
    return static_cast<PolyFrame*>(prim->frameData);
}

// The polygon's normal, negated when the polygon is flipped.
void facingNormal(const PolyFrame* frame, float* n) {
    const float k = (frame->state & POLY_BACK_FACING) != 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i)
        n[i] = k * frame->normal[i];
}

float dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool isPEN(const EdgeTracker* t) {
    return t->edgeClass->kind == 0;
}

// A candidate neighbour for the surface id of a new upward edge.
struct IdSearch {
    int32_t x, y, depth;
    float point[3];
    float normal[3];
    float facing;
    float best = -1.0f;
    int32_t id = 0;

    // false when the direction's search stops here.
    bool consider(const EdgeTracker* t) {
        if (!isPEN(t)) return true;
        const auto* pen = static_cast<const PEN*>(t->edge);
        if ((pen->flags & (PEN_ENDS | PEN_UPWARDS)) != (PEN_ENDS | PEN_UPWARDS)) return true;
        const PolyFrame* frame = polyFrameOf(pen->prim);
        if (frame == nullptr || frame->surfaceId == 0) return true;
        if (std::abs(static_cast<int64_t>(pen->values[0]) - x) > 100) return false;
        if (std::abs(static_cast<int64_t>(pen->values[1]) - y) > 100 ||
            std::abs(static_cast<int64_t>(pen->values[2]) - depth) > 100)
            return true;
        float m[3];
        facingNormal(frame, m);
        const float side = dot(m, point);
        if (!((side > 0.0f && facing > 0.0f) || (side < 0.0f && facing < 0.0f))) return true;
        const float match = std::fabs(dot(m, normal));
        if (match > best) {
            best = match;
            id = frame->surfaceId;
        }
        return true;
    }
};

// A new upward edge of a polygon without a surface id takes the id of the
// coplanar neighbour ending where it starts (adaptive modes only).
void lookUpSurfaceId(Skeleton* s, EdgeTracker* tracker, PEN* pen) {
    if (s->aaaActive == 0 || s->clipInfo == nullptr) return;
    PolyFrame* frame = polyFrameOf(pen->prim);
    if (frame == nullptr || frame->surfaceId != 0) return;
    IdSearch search;
    if ((pen->flags & PEN_END_POINTS) != 0) {
        search.x = pen->values[0];
        search.depth = pen->values[2];
    } else {
        const int32_t frac = pen->topY - lineOf(pen->topY);
        search.x = pen->values[0] - mulFix1616(pen->second[0], frac);
        search.depth = pen->values[2] - mulFix1616(pen->second[2], frac);
    }
    search.y = pen->topY;
    search.point[0] = static_cast<float>(search.x) * kInv65536;
    search.point[1] = static_cast<float>(search.y) * kInv65536;
    search.point[2] = static_cast<float>(search.depth) * kInv65536;
    unprojectPoint(s->clipInfo, search.point);
    facingNormal(frame, search.normal);
    search.facing = dot(search.normal, search.point);
    for (const EdgeTracker* t = tracker->next; t != nullptr && search.consider(t); t = t->next) {
    }
    for (const EdgeTracker* t = tracker->previous; t != nullptr && search.consider(t);
         t = t->previous) {
    }
    if (search.id != 0) frame->surfaceId = search.id;
}

// The values of an edge on the current line.
const int32_t* valuesOnLine(const Skeleton* s, const PEN* pen, int32_t* scratch) {
    if ((pen->flags & PEN_END_POINTS) == 0) return pen->values;
    valuesAtLine(pen->values, pen->second, pen->n, s->lineY, scratch);
    return scratch;
}

// The previous-line footprint numbers from the plane through the upper end
// of an edge that holds its end points and the two span ends on this line:
// values at the left x one line up, and differences across the span.
void planeFootprint(Span* span, const int32_t* upper, const int32_t* l, const int32_t* r,
                    int32_t uv) {
    const double x0 = upper[0] * (1.0 / 65536), y0 = upper[1] * (1.0 / 65536);
    const double x1 = l[0] * (1.0 / 65536), y1 = l[1] * (1.0 / 65536);
    const double x2 = r[0] * (1.0 / 65536), y2 = r[1] * (1.0 / 65536);
    double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (det > -1e-6 && det < 1e-6) det = 1e-6;
    const double width = (static_cast<double>(r[0]) - l[0]) / 65536.0;
    const int32_t index[3] = {uv, uv + 1, 2};
    for (int k = 0; k < 3; ++k) {
        const int32_t i = index[k];
        const double q0 = upper[i] / 65536.0, q1 = l[i] / 65536.0, q2 = r[i] / 65536.0;
        const double a = ((q1 - q0) * (y2 - y0) - (q2 - q0) * (y1 - y0)) / det;
        const double b = ((x1 - x0) * (q2 - q0) - (x2 - x0) * (q1 - q0)) / det;
        const double up = q1 + b; // one line up at the left x
        if (k < 2) {
            span->prevUV[k] = static_cast<float>(up);
            span->prevUVRate[k] = static_cast<float>(a * width);
        } else {
            span->prevDepth = static_cast<float>(up);
            span->prevDepthRate = static_cast<float>(a * width);
        }
    }
}

void clearReplacement(PEN* left, PEN* right) {
    left->replaceFlag = 0;
    right->replaceFlag = 0;
}

void startSpan(Span* span, const Skeleton* s) {
    span->next = nullptr;
    span->previous = nullptr;
    span->leftEdgeStep = 0;
    span->rightEdgeStep = 0;
    span->nextEventX = VIS_NO_EVENT;
    span->depthAtX = 0;
    span->depthSlope = 0;
    span->depthSlopeF = 0.0f;
    span->uvIndex = 0;
    span->surfaceId = 0;
    (void)s;
}

} // namespace

// The frame's start and end go to visible-span resolution.
ZvStatus startFrameVisible(Skeleton* skeleton) {
    return skeleton->output->startVisible(skeleton);
}

ZvStatus endFrameVisible(Skeleton* skeleton) {
    skeleton->output->endVisible(skeleton);
    return 0;
}

namespace {

// The first steps of a polygon edge's pairing: a new upward edge looks up
// its surface id, and an edge that ends on this line or closed a span
// starts none. True when the edge goes on to start a span.
inline bool startsSpan(Skeleton* s, EdgeTracker* tracker, PEN* pen) {
    if ((pen->flags & (PEN_NEW | PEN_UPWARDS)) == (PEN_NEW | PEN_UPWARDS) &&
        (pen->flags & PEN_SURFACE_ID) == 0) {
        lookUpSurfaceId(s, tracker, pen);
        pen->flags |= PEN_SURFACE_ID;
    }
    if ((pen->flags & PEN_ENDS) != 0) return false;
    if ((pen->flags & PEN_USED_RIGHT) != 0) {
        pen->flags &= ~PEN_USED_RIGHT;
        return false;
    }
    return true;
}

// A polygon edge that starts a span: its partner, the span, and the span's
// hand-over to visible-span resolution.
ZvStatus pairPEN(Skeleton* s, Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker, PEN* pen);

} // namespace

ZvStatus recons(Renderer* renderer, OutputDesc* desc) {
    Skeleton* s = rendererSkeleton(renderer);
    // Edges that ended on this line count as there, though kept out of the band.
    if (s->active->first == nullptr && s->endedTrackers == nullptr) return 0;
    for (EdgeTracker* t = s->active->first; t != nullptr; t = t->next) {
        // Most polygon edges close a span or end: those steps run here.
        ZvStatus status = 0;
        if (t->edgeClass == &PEN_CLASS) {
            auto* pen = static_cast<PEN*>(t->edge);
            if (startsSpan(s, t, pen)) status = pairPEN(s, renderer, desc, t, pen);
        } else {
            status = t->edgeClass->recons(renderer, desc, t);
        }
        if (status != 0) return status;
    }
    return desc->flushLine(renderer, desc);
}

ZvStatus reconsPEN(Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker) {
    Skeleton* s = rendererSkeleton(renderer);
    auto* pen = static_cast<PEN*>(tracker->edge);
    return startsSpan(s, tracker, pen) ? pairPEN(s, renderer, desc, tracker, pen) : 0;
}

namespace {

ZvStatus pairPEN(Skeleton* s, Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker,
                 PEN* pen) {
    const int32_t id = pen->prim != nullptr ? pen->prim->primId : 0;
    EdgeTracker* partnerTracker = tracker->next;
    PEN* partner = nullptr;
    // The id kept in the tracker rules out most edges of other primitives
    // without reaching their records.
    for (; partnerTracker != nullptr; partnerTracker = partnerTracker->next) {
        if (partnerTracker->primId != id || !isPEN(partnerTracker)) continue;
        auto* other = static_cast<PEN*>(partnerTracker->edge);
        if ((other->flags & (PEN_ENDS | PEN_USED_RIGHT)) != 0) continue;
        if (other->prim == nullptr) continue;
        if (((other->flags ^ pen->flags) & PEN_UPWARDS) == 0) continue;
        partner = other;
        break;
    }
    if (partner == nullptr) return report(s, RENDER_ERROR | EDGE_MISMATCH);
    partner->flags |= PEN_USED_RIGHT;
    auto* span = static_cast<Span*>(getBlock(s->spanPool));
    if (span == nullptr) return report(s, RENDER_ERROR | NO_SPANS);
    span->prim = pen->prim;
    if (spanPEN(s, desc, span, pen, partner) == 0) {
        putBlock(s->spanPool, span);
        return 0;
    }
    if (spanWidth(span) >= kSliver) {
        if ((pen->flags & PEN_BACK_FACING) != 0) span->state |= SPAN_BACK_FACING;
        if ((pen->flags & PEN_SHADOW_FACE) != 0) span->state |= SPAN_SHADOW_FACE;
        return desc->addSpan(renderer, desc, span, span->prim);
    }
    // A sliver: the next edge of the same kind that starts a span at its
    // right end starts at its left end instead. Edges at one x lie in the
    // band in the order they entered, so that edge may come before the
    // partner as well as after it; an edge that ends on this line or already
    // closed a span starts none, and would keep the replacement unused.
    const int32_t rightX = span->rightX;
    const int32_t kind = partner->flags & PEN_SHADOW_FACE;
    for (EdgeTracker* t = tracker->next; t != nullptr; t = t->next) {
        if (t == partnerTracker || !isPEN(t)) continue;
        auto* other = static_cast<PEN*>(t->edge);
        if (t->x > rightX) break;
        if (t->x == rightX && (other->flags & PEN_SHADOW_FACE) == kind &&
            (other->flags & (PEN_ENDS | PEN_USED_RIGHT)) == 0) {
            other->replaceX = span->leftX;
            other->replaceFlag = 1;
            break;
        }
    }
    putBlock(s->spanPool, span);
    return 0;
}

} // namespace

int32_t spanPEN(Skeleton* s, OutputDesc* /*desc*/, Span* span, PEN* left, PEN* right) {
    startSpan(span, s);
    span->layout = left->layout;
    int32_t leftScratch[PEN_MAX_VALUES], rightScratch[PEN_MAX_VALUES];
    const int32_t* l = valuesOnLine(s, left, leftScratch);
    const int32_t* r = valuesOnLine(s, right, rightScratch);
    const PolyFrame* frame = polyFrameOf(left->prim);
    span->surfaceId = frame != nullptr ? frame->surfaceId : 0;
    span->unreplacedLeftX = l[0];
    span->leftDepth = l[2];
    const int32_t leftX = left->replaceFlag != 0 ? left->replaceX : l[0];
    span->leftX = leftX;
    span->rightX = r[0];
    span->rightDepth = r[2];
    const int32_t n = left->n;
    span->n = static_cast<int16_t>(n);
    if (leftX >= span->rightX || n <= 2) {
        clearReplacement(left, right);
        return 0;
    }
    span->state = SPAN_DELTAS_PENDING | SPAN_SLOPE_PENDING;
    span->values[0] = static_cast<float>(leftX) * kInv65536;
    span->deltas[0] = static_cast<float>(spanWidth(span)) * kInv65536;
    span->values[1] = static_cast<float>(s->line);
    span->deltas[1] = 0.0f;
    span->values[2] = static_cast<float>(l[2]) * kInv65536;
    span->deltas[2] = static_cast<float>(static_cast<int64_t>(r[2]) - l[2]) * kInv65536;
    for (int32_t i = 3; i < n; ++i) {
        span->values[i] = static_cast<float>(l[i]) * kInv65536;
        span->deltas[i] = static_cast<float>(r[i]) * kInv65536 - span->values[i];
    }
    const int32_t layout = span->layout;
    if ((layout & VAR_FOOTPRINT) != 0) {
        const int32_t uv = varIndex(layout, VAR_UV);
        span->uvIndex = static_cast<int16_t>(uv);
        span->depthRight = span->values[2];
        span->depthRate = span->deltas[2];
        const bool leftEnds = (left->flags & PEN_END_POINTS) != 0;
        const bool rightEnds = (right->flags & PEN_END_POINTS) != 0;
        if (uv + 1 < n && !leftEnds && !rightEnds) {
            span->leftEdgeStep = left->second[0];
            span->rightEdgeStep = right->second[0];
            const int32_t index[3] = {uv, uv + 1, 2};
            for (int k = 0; k < 3; ++k) {
                const int32_t i = index[k];
                const float lv = static_cast<float>(l[i] - left->second[i]) * kInv65536;
                const float rv = static_cast<float>(r[i] - right->second[i]) * kInv65536;
                if (k < 2) {
                    span->prevUV[k] = lv;
                    span->prevUVRate[k] = rv - lv;
                } else {
                    span->prevDepth = lv;
                    span->prevDepthRate = rv - lv;
                }
            }
        } else if (uv + 1 < n) {
            planeFootprint(span, leftEnds ? left->values : right->values, l, r, uv);
        }
    }
    // Pre-scaled attributes come back to their values.
    constexpr float kUnscale = 1.0f / 256.0f;
    if ((layout & VAR_UV) != 0) {
        const int32_t uv = varIndex(layout, VAR_UV);
        for (int32_t i = uv; i < uv + 2 && i < n; ++i) {
            span->values[i] *= kUnscale;
            span->deltas[i] *= kUnscale;
        }
    }
    if ((layout & VAR_FOOTPRINT) != 0) {
        for (int k = 0; k < 2; ++k) {
            span->prevUV[k] *= kUnscale;
            span->prevUVRate[k] *= kUnscale;
        }
    }
    if ((layout & VAR_COLOR) != 0) {
        const int32_t c = varIndex(layout, VAR_COLOR);
        for (int32_t i = c; i < c + 3 && i < n; ++i) {
            span->values[i] *= kUnscale;
            span->deltas[i] *= kUnscale;
        }
    }
    clearReplacement(left, right);
    return 1;
}

ZvStatus reconsLEN(Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker) {
    Skeleton* s = rendererSkeleton(renderer);
    auto* len = static_cast<LEN*>(tracker->edge);
    auto* span = static_cast<Span*>(getBlock(s->spanPool));
    if (span == nullptr) return report(s, RENDER_ERROR | NO_SPANS);
    span->prim = len->prim;
    spanLEN(s, desc, span, len);
    return desc->addSpan(renderer, desc, span, span->prim);
}

int32_t spanLEN(Skeleton* s, OutputDesc* /*desc*/, Span* span, LEN* len) {
    startSpan(span, s);
    span->layout = VAR_POSITION;
    const PolyFrame* frame = polyFrameOf(len->prim);
    span->surfaceId = frame != nullptr ? frame->surfaceId : 0;
    const int32_t* left = len->current[0] <= len->previous[0] ? len->current : len->previous;
    const int32_t* right = left == len->current ? len->previous : len->current;
    span->unreplacedLeftX = left[0];
    span->leftX = left[0];
    span->leftDepth = left[2];
    span->rightX = right[0];
    span->rightDepth = right[2];
    if (spanWidth(span) < 0x10000)
        span->rightX =
            static_cast<int32_t>(std::min<int64_t>(span->leftX + int64_t{0x10000}, INT32_MAX));
    if (span->rightX > s->viewPort->x1) span->rightX = s->viewPort->x1;
    span->state = SPAN_DELTAS_PENDING | SPAN_SLOPE_PENDING;
    span->n = 3;
    span->values[0] = static_cast<float>(span->leftX) * kInv65536;
    span->values[1] = static_cast<float>(s->line);
    span->values[2] = static_cast<float>(span->leftDepth) * kInv65536;
    span->deltas[0] = static_cast<float>(spanWidth(span)) * kInv65536;
    span->deltas[1] = 0.0f;
    span->deltas[2] =
        static_cast<float>(static_cast<int64_t>(span->rightDepth) - span->leftDepth) * kInv65536;
    return 1;
}

void setDeltas(Span* span) {
    if ((span->state & SPAN_DELTAS_PENDING) == 0) return;
    const int64_t width = spanWidth(span);
    if (width <= 0x4000) {
        for (int32_t i = 0; i < span->n; ++i)
            span->deltas[i] = 0.0f;
    } else {
        const float w = static_cast<float>(width) * kInv65536;
        for (int32_t i = 0; i < span->n; ++i)
            span->deltas[i] /= w;
    }
    if ((span->layout & VAR_FOOTPRINT) != 0) {
        span->depthRate = span->deltas[2];
        span->depthRight = span->values[2] + span->deltas[2];
        const float g = static_cast<float>(static_cast<int64_t>(span->rightX) + span->leftEdgeStep -
                                           span->rightEdgeStep - span->leftX) *
                        kInv65536;
        const int32_t uv = span->uvIndex;
        if (std::fabs(g) > 0.001f) {
            const float move = static_cast<float>(span->leftEdgeStep) * kInv65536;
            for (int k = 0; k < 2; ++k) {
                span->prevUVRate[k] /= g;
                span->prevUV[k] += move * span->prevUVRate[k];
            }
            span->prevDepthRate /= g;
            span->prevDepth += move * span->prevDepthRate;
        } else {
            span->prevUV[0] = span->values[uv];
            span->prevUV[1] = span->values[uv + 1];
            span->prevUVRate[0] = span->deltas[uv];
            span->prevUVRate[1] = span->deltas[uv + 1];
            span->prevDepth = span->values[2];
            span->prevDepthRate = span->deltas[2];
        }
    }
    span->state &= ~(SPAN_DELTAS_PENDING | SPAN_SLOPE_PENDING);
}
