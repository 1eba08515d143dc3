// Polygon and line edges: making them from projected vertices, their pools,
// their entry into the band and their steps from line to line.
#include "renderer/scanline/Edges.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "renderer/core/FastMath.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ViewBox.h"
#include "renderer/core/ViewClip.h"
#include "renderer/scanline/PENStep.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/FixedPoint.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Carries edges from polygon vertices to the scan lines, in 16.16 with y falling from line to
// line. polyScanRender projects or clips a polygon and makes one PEN per side, or LENs for an
// outline. makePEN and makeLEN work out the values on the first line and the steps; the edge then
// waits in the y sort under its top y until enterPEN or enterLEN hands its tracker on, and bumpPEN
// and bumpLEN step it down. An edge holds a reference to its primitive until freePEN or freeLEN
// returns it. selectPENPool must run before PENs are made, because they come from the pool it
// leaves in the skeleton.
ZvStatus report(const Skeleton* s, ZvStatus status) {
    return errorHandler(status, s->libContext, nullptr);
}

// The whole line at or below a 16.16 y; the lowest y is its own line.
int32_t lineOf(int32_t y) {
    // Subtracting 1 first moves a y that is exactly on a line to the line below: 0x30000 gives
    // 0x20000, and so does 0x28000. INT32_MIN is taken apart because the subtraction would
    // overflow.
    return y == INT32_MIN ? INT32_MIN : (y - 1) & ~0xFFFF;
}

// A double as 16.16 truncated toward zero, saturated to the int32 range.
int32_t toFix(double v) {
    // NaN fails its own comparison and becomes 0. The range tests come before the cast because
    // converting a double outside the int32 range is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The value on the first line and the step per line of one attribute.
void stepValue(int32_t pv, int32_t qv, float f, int32_t d, bool clampStep, int32_t* value,
               int32_t* step) {
    if (pv == qv) {
        *step = 0;
        *value = pv;
        return;
    }
    // The difference is taken in 64 bits, since two int32 values can lie further apart than an
    // int32 holds.
    const float g = f * static_cast<float>(static_cast<int64_t>(pv) - qv);
    // Without clampStep an extreme step saturates; with it, a step beyond 32767 units per line
    // becomes 0, so the value stays constant down the edge.
    if (!clampStep)
        *step = toFix(static_cast<double>(g) * 65536.0);
    else if (g >= -32767.0f && g <= 32767.0f)
        *step = static_cast<int32_t>(static_cast<double>(g) * 65536.0); // within the int32 range
    else
        *step = 0;
    *value = toFix(static_cast<double>(d) * g + pv);
}

// Two end points whose values stand for the whole edge: on one scan line.
bool onOneLine(const int32_t* a, const int32_t* b) {
    // Equal y values also count as one line, so when this answers false lineParameter has a
    // nonzero divisor.
    return lineOf(a[1]) == lineOf(b[1]) || a[1] == b[1];
}

// Where the line y lies from the end point a (0) to b (1).
double lineParameter(const int32_t* a, const int32_t* b, int32_t y) {
    return (static_cast<double>(a[1]) - y) / (static_cast<double>(a[1]) - b[1]);
}

// One value at the parameter t between the end points' values.
int32_t valueAt(int32_t a, int32_t b, double t) {
    // Equal end values are returned exactly, without a round trip through floating point.
    return a == b ? a : toFix(a - t * (static_cast<double>(a) - b));
}

void takePrim(Prim* prim) {
    if (prim == nullptr) return;
    takeObject(&prim->header);
    // activeEdges counts the edges apart from the object's references, so that dropPrim can tell
    // when the last edge goes even if others still hold the primitive.
    ++prim->activeEdges;
}

// The primitive's share of an edge goes: its last edge frees its scan data
// when ray tracing keeps the primitive.
void dropPrim(Skeleton* s, Prim* prim) {
    if (prim == nullptr) return;
    if (--prim->activeEdges == 0 && (s->flags & RENDERER_FLAG_RAY_TRACE) != 0)
        deactivatePrim(s->renderer, prim);
    // The release comes last because it may end the primitive's life, and the count and scan data
    // are used above.
    releaseObject(&prim->header);
}

// Schedules an edge on the bucket of its top y; failures go to the reporter.
ZvStatus scheduleEdge(Skeleton* s, void* edge, int32_t topY, ReachedProc reached,
                      ReleaseProc release) {
    auto* element = static_cast<YSortElement*>(getBlock(s->elementPool));
    if (element == nullptr) {
        // On both failures the edge is released here, so the caller must not touch it again after
        // an error.
        release(s, edge);
        return report(s, RENDER_ERROR | NO_YSORT_ELEMENTS);
    }
    element->reached = reached;
    element->release = release;
    element->payload = edge;
    const ZvStatus status = addToYSortList(s->ySort, element, topY);
    if (status != 0) {
        release(s, edge);
        putBlock(s->elementPool, element);
        return report(s, status | RENDER_ERROR);
    }
    return 0;
}

// Newell sums of the closed projected polygon give its depth gradient pair.
void depthGradients(const float* v, int32_t count, int32_t n, float* out) {
    double a = 0.0, b = 0.0, c = 0.0;
    // The loop pairs neighbours only, so the last vertex must repeat the first for the sums to
    // close.
    for (int32_t i = 1; i < count; ++i) {
        const float* p = v + (i - 1) * n;
        const float* q = v + i * n;
        a += (static_cast<double>(q[2]) + p[2]) * (static_cast<double>(p[1]) - q[1]);
        b += (static_cast<double>(q[0]) + p[0]) * (static_cast<double>(p[2]) - q[2]);
        c += (static_cast<double>(q[1]) + p[1]) * (static_cast<double>(p[0]) - q[0]);
    }
    // An outline with almost no area in projection would divide by nearly zero, so its gradients
    // are set to 0.
    if (std::fabs(c) < 1.5e-154) {
        out[0] = 0.0f;
        out[1] = 0.0f;
    } else {
        // The y component of the normal comes first and the x component second, each over the z
        // component. The signs are opposite to the depth slopes: for a plane where z equals x,
        // out[1] is -1.
        out[0] = static_cast<float>(b / c);
        out[1] = static_cast<float>(a / c);
    }
}

// An outline as line edges: one copy per sub-line of an output row's core.
ZvStatus outlineEdges(Renderer* renderer, Skeleton* s, Prim* prim, const PolyScanData& data) {
    LEN edgeTemplate{};
    edgeTemplate.prim = prim;
    const ViewBox* viewBox = renderer->globals.viewBox;
    const int32_t k = data.count;
    const int32_t n = data.floatsPerVertex;
    const int32_t mode = s->output != nullptr ? s->output->outputMode : 1;
    const float lineStep = static_cast<float>(s->viewPort->lineStep) / 65536.0f;
    for (int32_t e = 0; e < k; ++e) {
        // Edge 0 runs from the last vertex to the first, which closes the outline without a
        // repeated vertex.
        const float* va = data.vertices + (e == 0 ? k - 1 : e - 1) * n;
        const float* vb = data.vertices + e * n;
        float a[3] = {va[0], va[1], va[2]};
        float b[3] = {vb[0], vb[1], vb[2]};
        int32_t result = 0;
        // The clip works on the local copies a and b, so the shared vertices stay as they were for
        // the next edge. A result of 0 drops this edge only.
        ZvStatus status = clipLineToView(viewBox, a, b, &result, 3, 0x1000);
        if (status != 0) return status;
        if (result == 0) continue;
        // Modes up to 2 give one copy, mode 3 two, mode 4 three and higher modes four. Copy c is
        // lowered by c line steps.
        const int32_t copies = mode > 4 ? 4 : (mode > 3 ? 3 : (mode > 2 ? 2 : 1));
        for (int32_t c = 0; c < copies; ++c) {
            const float dy = lineStep * static_cast<float>(c);
            const float ca[3] = {a[0], a[1] - dy, a[2]};
            const float cb[3] = {b[0], b[1] - dy, b[2]};
            status = newLEN(s, &edgeTemplate, ca, cb);
            if (status != 0) return status;
        }
    }
    return 0;
}

// The polygon class scan-converts through this module.
[[maybe_unused]] const bool kRegistered = [] {
    builtInPrimClass(PRIM_POLYGON)->scanRender = polySLRender;
    return true;
}();

// One edge from two vertices already in 16.16, as newPEN makes it; an edge
// along a scan line makes nothing.
ZvStatus newPENFromFix(Skeleton* s, const PEN* edgeTemplate, const int32_t* p, const int32_t* q) {
    // Only a flat edge exactly on a whole y is dropped. A flat edge between lines, such as one at
    // y 0x28000, is still made and kept as its two end points.
    if (p[1] == q[1] && (p[1] & 0xFFFF) == 0) return 0;
    const int32_t n = edgeTemplate->n;
    // The current pool must have been selected for the template's n: its blocks are sized for that
    // many values, and freePEN finds the pool again from n.
    auto* pen = s->penPool != nullptr ? static_cast<PEN*>(getBlock(s->penPool)) : nullptr;
    if (pen == nullptr) return report(s, RENDER_ERROR | NO_PASSIVE_EDGES);
    // The template's edge fields; the element is set below and the tracker
    // on entry.
    pen->replaceX = edgeTemplate->replaceX;
    pen->replaceFlag = edgeTemplate->replaceFlag;
    pen->prim = edgeTemplate->prim;
    pen->flags = edgeTemplate->flags;
    pen->n = edgeTemplate->n;
    pen->layout = edgeTemplate->layout;
    // Both value arrays lie directly behind the record in the same block, so they need no
    // allocation or release of their own.
    pen->values = reinterpret_cast<int32_t*>(pen + 1);
    pen->second = pen->values + n;
    // The reference is taken before anything can fail, so that freePEN below has one to give back.
    takePrim(pen->prim);
    makePEN(s, pen, p, q);
    // The edge is scheduled through the element in its own record.
    YSortElement* element = &pen->element;
    element->reached = enterPEN;
    element->release = freePEN;
    element->payload = pen;
    const ZvStatus status = addToYSortList(s->ySort, element, pen->topY);
    if (status != 0) {
        // The element is part of the edge's block and goes back to the pool with it, so there is
        // no separate element to return as in scheduleEdge.
        freePEN(s, pen);
        return report(s, status | RENDER_ERROR);
    }
    // Marks the element as living inside its payload, unlike the elements that scheduleEdge draws
    // from the element pool.
    element->inPayload = true;
    return 0;
}

} // namespace

const EdgeClass PEN_CLASS = {0, bumpPEN, freePEN, reconsPEN, true};
const EdgeClass LEN_CLASS = {1, bumpLEN, freeLEN, reconsLEN, false};

int32_t penBlockSize(int32_t n) {
    return static_cast<int32_t>(sizeof(PEN) + 2 * sizeof(int32_t) * static_cast<size_t>(n));
}

// Polygons.
ZvStatus polySLRender(Renderer* renderer, Prim* prim, void* /*argument*/) {
    auto* frame = static_cast<PolyFrame*>(prim->frameData);
    // A primitive without frame data has nothing to draw, and this is no error.
    if (frame == nullptr) return 0;
    PolyScanData data{};
    data.frameFlags = frame->state;
    data.vertices = frame->vertices;
    data.count = frame->keptCount;
    data.floatsPerVertex = frame->derivedFloats;
    data.layout = frame->derivedLayout;
    data.depthGradients = frame->depthGradients;
    data.projectedPositions = polyProjectedPositions(frame);
    return polyScanRender(renderer, prim, data);
}

ZvStatus polyScanRender(Renderer* renderer, Prim* prim, const PolyScanData& data) {
    Skeleton* s = rendererSkeleton(renderer);
    if (s == nullptr) return INVALID_ARGUMENT;
    if ((data.frameFlags & (POLY_CULLED | POLY_KEPT_FOR_RAYS)) != 0) return 0;
    // Outlines leave before a PEN pool is chosen, since LENs come from a pool of their own.
    if ((data.layout & LAYOUT_OUTLINE) != 0) return outlineEdges(renderer, s, prim, data);

    const int32_t n = data.floatsPerVertex;
    PEN edgeTemplate{};
    edgeTemplate.flags = PEN_NEW;
    if ((prim->flags & PRIM_SHADOW_FACE) != 0) edgeTemplate.flags |= PEN_SHADOW_FACE;
    if ((data.frameFlags & POLY_BACK_FACING) != 0) edgeTemplate.flags |= PEN_BACK_FACING;
    edgeTemplate.n = static_cast<int16_t>(n);
    edgeTemplate.layout = data.layout;
    edgeTemplate.prim = prim;
    ZvStatus status = selectPENPool(s, n);
    if (status != 0) {
        // A terminate status goes back untouched; other failures pass through the error reporter
        // first.
        if (isTerminate(status)) return status;
        return report(s, status | RENDER_ERROR);
    }
    const ViewBox* viewBox = renderer->globals.viewBox;
    const int32_t k = data.count;
    if (k < 2) return 0;

    if ((prim->flags & PRIM_INSIDE_VIEW) != 0) {
        // Each vertex is projected and put in 16.16 once, for both its edges.
        // Positions projected at preparation are taken as they are when no
        // attribute block would be scaled with them: the divide leaves the
        // rest of such a vertex as it is.
        const float* positions =
            (data.layout & (VAR_UV | VAR_COLOR)) == 0 ? data.projectedPositions : nullptr;
        float projected[PEN_MAX_VALUES];
        const auto fixVertex = [&](int32_t i, int32_t* out) {
            const float* vertex = data.vertices + i * n;
            if (positions != nullptr) {
                // Prepared positions are packed three floats to a vertex, while the remaining n -
                // 3 values come from the full vertex.
                floatToFix(positions + 3 * i, out, 3);
                floatToFix(vertex + 3, out + 3, n - 3);
                return;
            }
            std::memcpy(projected, vertex, sizeof(float) * static_cast<size_t>(n));
            divideByW(projected, data.layout, viewBox);
            floatToFix(projected, out, n);
        };
        int32_t fixed[3][PEN_MAX_VALUES];
        int32_t* first = fixed[0];
        int32_t* previous = fixed[1];
        int32_t* current = fixed[2];
        fixVertex(0, first);
        // The first vertex is copied rather than pointed to: the swaps below reuse the previous
        // buffer as the current one, which would overwrite the vertex needed for the closing edge.
        std::memcpy(previous, first, sizeof(int32_t) * static_cast<size_t>(n));
        for (int32_t i = 1; i < k; ++i) {
            fixVertex(i, current);
            status = newPENFromFix(s, &edgeTemplate, previous, current);
            if (status != 0) return status;
            std::swap(previous, current);
        }
        // After the last swap previous holds vertex k - 1, so this closes the polygon. With three
        // vertices the edges are 0-1, 1-2 and 2-0.
        return newPENFromFix(s, &edgeTemplate, previous, first);
    }

    // Room for one more vertex, because the first is repeated at the end so that the closing side
    // is clipped like the others.
    const size_t floats = static_cast<size_t>(k + 1) * static_cast<size_t>(n);
    auto* buffer = static_cast<float*>(allocBytes(floats * sizeof(float)));
    if (buffer == nullptr) return NO_MEMORY;
    std::memcpy(buffer, data.vertices, sizeof(float) * static_cast<size_t>(k * n));
    std::memcpy(buffer + k * n, data.vertices, sizeof(float) * static_cast<size_t>(n));
    int32_t count = k + 1;
    // The clip gets the addresses of the buffer and the count and may change both, so only the
    // values it leaves are used and freed afterwards.
    status = clipPolyToView(viewBox, &buffer, &count, n, data.layout);
    // The gradients are summed after clipping, over the vertices that the edges are made from.
    if (status == 0 && renderer->type == RENDERER_DEPTH && count > 0 &&
        data.depthGradients != nullptr)
        depthGradients(buffer, count, n, data.depthGradients);
    // A failure ends the loop instead of returning, so the buffer is still freed. With fewer than
    // two vertices left no edge is made.
    for (int32_t i = 1; status == 0 && i < count; ++i)
        status = newPEN(s, &edgeTemplate, buffer + (i - 1) * n, buffer + i * n);
    freeBytes(buffer);
    return status;
}

ZvStatus selectPENPool(Skeleton* skeleton, int32_t n) {
    if (n < PEN_MIN_VALUES || n > PEN_MAX_VALUES) return BAD_NUM_VARS;
    // The range test above guards this index. The reference lets a pool made on first use stay in
    // the array for later polygons with the same n.
    BlockMgr*& pool = skeleton->penPools[n - PEN_MIN_VALUES];
    if (pool == nullptr) {
        pool = newBlockMgr(penBlockSize(n), skeleton->penFirstCount, skeleton->penGrowCount);
        if (pool == nullptr) return NO_MEMORY;
    }
    skeleton->penPool = pool;
    return 0;
}

// Edges from projected vertices.
ZvStatus newPEN(Skeleton* s, const PEN* edgeTemplate, const float* first, const float* second) {
    int32_t p[PEN_MAX_VALUES], q[PEN_MAX_VALUES];
    floatToFix(first, p, edgeTemplate->n);
    floatToFix(second, q, edgeTemplate->n);
    return newPENFromFix(s, edgeTemplate, p, q);
}

ZvStatus newLEN(Skeleton* s, const LEN* edgeTemplate, const float* first, const float* second) {
    auto* len = static_cast<LEN*>(getBlock(s->lenPool));
    // A missing block is reported before the primitive's reference is taken, so nothing has to be
    // undone.
    if (len == nullptr) return report(s, RENDER_ERROR | NO_PASSIVE_EDGES);
    *len = *edgeTemplate;
    takePrim(len->prim);
    int32_t p[3], q[3];
    floatToFix(first, p, 3);
    floatToFix(second, q, 3);
    makeLEN(s, len, p, q);
    return scheduleEdge(s, len, len->topY, enterLEN, freeLEN);
}

ZvStatus makePEN(Skeleton* s, PEN* pen, const int32_t* p, const int32_t* q) {
    const int32_t n = pen->n;
    // From here p is the upper end. The flag keeps the original direction, which the swap would
    // lose; only the local pointers are exchanged, not the caller's values.
    if (p[1] < q[1]) {
        pen->flags |= PEN_UPWARDS;
        std::swap(p, q);
    }
    pen->topY = p[1];
    pen->bottomY = q[1];
    const int32_t c = lineOf(pen->topY);
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(n);
    // An edge that starts and ends on the same line needs no steps, so values and second hold its
    // upper and lower end. PEN_END_POINTS tells that second is an end point here and not a step.
    if (lineOf(pen->bottomY) == c) {
        std::memcpy(pen->values, p, bytes);
        std::memcpy(pen->second, q, bytes);
        pen->flags |= PEN_END_POINTS | PEN_ENDS;
        return 0;
    }
    // An edge up to a quarter of a line high that still crosses a line, such as from 0x31000 to
    // 0x2F000, is also kept as end points, as its tiny height would give huge steps. It is not
    // marked as ending, because its bottom belongs to the next line.
    if (static_cast<int64_t>(pen->topY) - pen->bottomY <= 0x4000) {
        std::memcpy(pen->values, p, bytes);
        std::memcpy(pen->second, q, bytes);
        pen->flags |= PEN_END_POINTS;
        return 0;
    }
    const float f = -1.0f / static_cast<float>(static_cast<int64_t>(pen->topY) - pen->bottomY);
    const int32_t d = pen->topY - c;
    // Only x is stepped without clampStep; the attributes from index 2 on drop an extreme step to
    // 0.
    stepValue(p[0], q[0], f, d, false, &pen->values[0], &pen->second[0]);
    // The y is set directly to the line, since interpolating it could miss the exact value.
    pen->values[1] = c;
    pen->second[1] = -s->viewPort->lineStep;
    for (int32_t i = 2; i < n; ++i)
        stepValue(p[i], q[i], f, d, true, &pen->values[i], &pen->second[i]);
    return 0;
}

ZvStatus makeLEN(Skeleton* s, LEN* len, int32_t* p, int32_t* q) {
    // A LEN covers the piece from previous to current, so previous starts at the upper end. With
    // equal y values p counts as the upper one.
    const int32_t* upper = p[1] >= q[1] ? p : q;
    const int32_t* lower = upper == p ? q : p;
    for (int i = 0; i < 3; ++i)
        len->previous[i] = upper[i];
    len->topY = upper[1];
    len->bottomY = lower[1];
    const int32_t c = lineOf(len->topY);
    const bool shortEdge = static_cast<int64_t>(len->topY) - len->bottomY <= 0x4000;
    // Here the whole edge is a single piece, so current is its lower end, the steps are 0 and it
    // is marked as ending at once.
    if (lineOf(len->bottomY) == c || shortEdge) {
        for (int i = 0; i < 3; ++i) {
            len->current[i] = lower[i];
            len->step[i] = 0;
        }
        if (shortEdge) {
            // Both ends of a short edge move to the mean y: 0x31000 and 0x2F000 meet at 0x30000.
            // The halving is done in double because the sum could overflow an int32. topY and
            // bottomY keep the real ends.
            const int32_t mean = toFix((static_cast<double>(upper[1]) + lower[1]) / 2.0);
            len->current[1] = mean;
            len->previous[1] = mean;
        }
        len->flags |= LEN_ENDS;
        return 0;
    }
    const float f = -1.0f / static_cast<float>(static_cast<int64_t>(len->topY) - len->bottomY);
    const int32_t d = len->topY - c;
    stepValue(upper[0], lower[0], f, d, false, &len->current[0], &len->step[0]);
    stepValue(upper[2], lower[2], f, d, true, &len->current[2], &len->step[2]);
    len->current[1] = c;
    len->step[1] = -s->viewPort->lineStep;
    return 0;
}

// Entry into the band.
ZvStatus enterPEN(Renderer* renderer, void* edge) {
    Skeleton* s = rendererSkeleton(renderer);
    auto* pen = static_cast<PEN*>(edge);
    EdgeTracker* tracker = &pen->tracker;
    // While aaaActive is 0, an edge that ends on its first line skips the band and goes straight
    // to the list of ended trackers. Only the class, edge and link are set on this path.
    if ((pen->flags & PEN_ENDS) != 0 && s->aaaActive == 0) {
        tracker->edgeClass = &PEN_CLASS;
        tracker->edge = pen;
        tracker->next = s->endedTrackers;
        s->endedTrackers = tracker;
        return 0;
    }
    *tracker = s->penTemplate;
    tracker->edge = pen;
    tracker->primId = pen->prim != nullptr ? pen->prim->primId : 0;
    if ((pen->flags & PEN_ENDS) != 0) tracker->flags |= TRACKER_ENDS;
    if ((pen->flags & PEN_END_POINTS) != 0) {
        // The x of valuesAtLine on the line of the upper end.
        const int32_t* a = pen->values;
        const int32_t* b = pen->second;
        // With ends at x 0x10000, y 0x31000 and x 0x12000, y 0x2F000 the line is 0x30000, t is 0.5
        // and x becomes 0x11000.
        tracker->x =
            onOneLine(a, b) ? a[0] : valueAt(a[0], b[0], lineParameter(a, b, lineOf(a[1])));
    } else {
        tracker->x = pen->values[0];
    }
    addToBand(s, s->fresh, tracker);
    return 0;
}

ZvStatus enterLEN(Renderer* renderer, void* edge) {
    Skeleton* s = rendererSkeleton(renderer);
    auto* len = static_cast<LEN*>(edge);
    auto* tracker = static_cast<EdgeTracker*>(getBlock(s->trackerPool));
    if (tracker == nullptr) {
        // The edge is freed here because no tracker exists to carry it further. A PEN has no such
        // case, as its tracker is part of its record.
        freeLEN(s, len);
        return report(s, RENDER_ERROR | NO_EDGE_TRACKERS);
    }
    *tracker = EdgeTracker{};
    tracker->edgeClass = &LEN_CLASS;
    tracker->edge = len;
    if ((len->flags & LEN_ENDS) != 0) tracker->flags |= TRACKER_ENDS;
    // The tracker takes the leftmost x of the current piece, whichever way the line leans; bumpLEN
    // keeps to the same rule.
    tracker->x = len->current[0] < len->previous[0] ? len->current[0] : len->previous[0];
    addToBand(s, s->fresh, tracker);
    return 0;
}

void freePEN(Skeleton* s, void* edge) {
    auto* pen = static_cast<PEN*>(edge);
    dropPrim(s, pen->prim);
    pen->prim = nullptr;
    // The pool is found from the edge's own n, because the skeleton's current pool may have
    // changed to another size since the edge was made. So n must not be altered while the edge
    // lives.
    putBlock(s->penPools[pen->n - PEN_MIN_VALUES], pen);
}

void freeLEN(Skeleton* s, void* edge) {
    auto* len = static_cast<LEN*>(edge);
    dropPrim(s, len->prim);
    len->prim = nullptr;
    putBlock(s->lenPool, len);
}

void valuesAtLine(const int32_t* a, const int32_t* b, int32_t n, int32_t y, int32_t* out) {
    // Ends on one line cannot be interpolated, so the first end is copied whole, with its own y
    // instead of the requested one.
    if (onOneLine(a, b)) {
        std::memcpy(out, a, sizeof(int32_t) * static_cast<size_t>(n));
        return;
    }
    // The parameter is not limited to 0 to 1, so a y outside the edge extrapolates its values.
    const double t = lineParameter(a, b, y);
    for (int32_t i = 0; i < n; ++i)
        out[i] = valueAt(a[i], b[i], t);
    out[1] = y;
}

// Steps from line to line.
int32_t* bumpPEN(Skeleton* s, void* edge, int32_t* trackerFlags, int32_t* x) {
    auto* pen = static_cast<PEN*>(edge);
    stepPEN(s, pen, trackerFlags);
    *x = pen->values[0];
    // The caller gets the edge's own array, which the next step changes in place.
    return pen->values;
}

int32_t* bumpLEN(Skeleton* s, void* edge, int32_t* trackerFlags, int32_t* x) {
    auto* len = static_cast<LEN*>(edge);
    const ViewPort* vp = s->viewPort;
    // The old end becomes the new start before anything moves, so successive pieces join without a
    // gap.
    for (int i = 0; i < 3; ++i)
        len->previous[i] = len->current[i];
    const int32_t lineY = s->lineY;
    if (lineY < len->bottomY) {
        len->flags |= LEN_ENDS;
        *trackerFlags |= TRACKER_ENDS;
        const int32_t f = mulFix1616(vp->lineStep + lineY - len->bottomY, vp->inverseStep);
        len->current[0] += mulFix1616(len->step[0], f);
        len->current[2] += mulFix1616(len->step[2], f);
        len->current[1] = len->bottomY;
    } else {
        len->current[0] += len->step[0];
        len->current[2] += len->step[2];
    }
    *x = len->current[0] < len->previous[0] ? len->current[0] : len->previous[0];
    return len->current;
}
