// Bound conversion, union, transformation, extents, ray entry, containment
// and the projection and view classification of boxes.
#include "renderer/core/Bound.h"

#include <cmath>

#include "renderer/core/RayRecord.h"
#include "renderer/core/Vertex.h"
#include "renderer/core/ViewBox.h"
#include "renderer/core/ViewClip.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Per-coordinate classes against a range (inclusive).
constexpr int32_t kBelow = 1;
constexpr int32_t kInside = 2;
constexpr int32_t kAbove = 4;

// A ray farther than this has no exit.
constexpr float kFarRay = 1e30f;

// The six faces of a box as closed loops of corner numbers.
constexpr int32_t kFaces[6][5] = {
    {0, 1, 3, 2, 0}, {4, 5, 7, 6, 4}, {1, 5, 7, 3, 1},
    {0, 4, 6, 2, 0}, {0, 4, 5, 1, 0}, {3, 7, 6, 2, 3},
};

// A value equal to a limit is inside. NaN fails both comparisons and so counts as inside too.
int32_t classify(float v, float lo, float hi) {
    if (v < lo) return kBelow;
    if (v > hi) return kAbove;
    return kInside;
}

// Corner i of a box: bit 0 set takes the minimum x, clear the maximum; bit 1
// likewise for y, bit 2 for z.
void boxCorner(const float* box, int32_t i, float* corner) {
    // Corner 5, binary 101, has the minimum x, maximum y and minimum z. kFaces relies on this
    // numbering: neighbours in its loops differ in one bit and so share an edge of the box.
    for (int32_t axis = 0; axis < 3; ++axis)
        corner[axis] = (i >> axis & 1) ? box[axis] : box[3 + axis];
}

// The eight corners, through the matrix when one is given.
void boxCorners(const float* matrix, const Bound* bound, float corners[8][3]) {
    for (int32_t i = 0; i < 8; ++i) {
        boxCorner(bound->values, i, corners[i]);
        // Transformed in place; without a matrix the corners stay in the bound's own space.
        if (matrix != nullptr) xformPoint(matrix, corners[i], corners[i]);
    }
}

// Divides a copy, so the caller's corner keeps its depth and can still be clipped at the near
// plane afterwards.
void projectPoint(const ViewBox* vb, const float* point, float* screen) {
    screen[0] = point[0];
    screen[1] = point[1];
    screen[2] = point[2];
    divideByW(screen, 0, vb);
}

// The x and y screen ranges: the crop window when the view box has one.
void screenRanges(const ViewBox* vb, float* lo, float* hi) {
    // The crop window narrows x and y only; depth is tested against the view box's own range in
    // either case.
    if (vb->cropFlag & VIEWBOX_CROP) {
        lo[0] = vb->crop[0];
        lo[1] = vb->crop[1];
        hi[0] = vb->crop[2];
        hi[1] = vb->crop[3];
    } else {
        lo[0] = vb->lo[0];
        lo[1] = vb->lo[1];
        hi[0] = vb->hi[0];
        hi[1] = vb->hi[1];
    }
}

bool allOneSide(int32_t classes) {
    // Classes are separate bits, OR-ed over many points, so the result equals one side's bit only
    // if all the points lie there. Points on both sides give 1 | 4 = 5, which is not one side, and
    // neither is the 0 left when there were no points.
    return classes == kBelow || classes == kAbove;
}

ZvStatus boxKindStatus(const Bound* bound) {
    // Callers deal with infinite bounds and boxes first. What remains is a sphere, which is a
    // known kind without support here, or a kind that is not known at all.
    return bound->kind == BOUND_SPHERE ? NOT_SUPPORTED : UNKNOWN_BOUND_TYPE;
}

// What the view classification tracks of the projected y values.
struct YTrack {
    // Both fields need a start value before take is called: a low one for yMax and a high one for
    // yMin, so that the first point replaces them.
    float yMax;
    float yMin;
    void take(float y) {
        // Two separate tests, because the first point usually has to set both ends.
        if (y > yMax) yMax = y;
        if (y < yMin) yMin = y;
    }
};

// The near-plane cut: each face is clipped on depth and its surviving points
// are projected and classified. Answers the class from the cut faces.
ZvStatus cutFacesAtNear(const ViewBox* vb, const float corners[8][3], const float* screenLo,
                        const float* screenHi, YTrack* y, int32_t* viewClass) {
    // Starts the range afresh, dropping what the uncut corners put in, since corners behind the
    // eye gave y values without meaning.
    y->yMax = -1000000.0f;
    y->yMin = 1000000.0f;
    int32_t orX = 0, orY = 0;
    for (const auto& face : kFaces) {
        // Room for five points of three floats. The clipper takes the address of this pointer, so
        // the buffer is read and freed through whatever the pointer holds after the call.
        auto* points = static_cast<float*>(allocBytes(15 * sizeof(float)));
        if (points == nullptr) return NO_MEMORY;
        for (int32_t k = 0; k < 5; ++k)
            for (int32_t axis = 0; axis < 3; ++axis)
                points[k * 3 + axis] = corners[face[k]][axis];
        // Goes in as five, the closing repeat included, and comes back as the number of points
        // left. A face with 0 or 1 left adds nothing to the classes or the range.
        int32_t count = 5;
        const ZvStatus status = clipPolyToDepth(vb, &points, &count, 3, 0);
        // Returns without setting viewClass; classifyBox fills it in for this case.
        if (status != 0) {
            freeBytes(points);
            return status;
        }
        // Every clipped point but the closing repeat.
        for (int32_t k = 0; k + 1 < count; ++k) {
            float s[3];
            projectPoint(vb, points + k * 3, s);
            y->take(s[1]);
            orX |= classify(s[0], screenLo[0], screenHi[0]);
            orY |= classify(s[1], screenLo[1], screenHi[1]);
        }
        freeBytes(points);
    }
    *viewClass = (allOneSide(orX) || allOneSide(orY)) ? VIEW_OUTSIDE : VIEW_CROSSING;
    return 0;
}

// The classification shared by the view operations; a box is expected.
ZvStatus classifyBox(const ViewBox* vb, const float* matrix, const Bound* bound, YTrack* y,
                     int32_t* viewClass) {
    // Corners are kept after the transformation because they may be needed twice: projected here,
    // and cut face by face if some lie before the near limit.
    float corners[8][3];
    boxCorners(matrix, bound, corners);
    float screenLo[2], screenHi[2];
    screenRanges(vb, screenLo, screenHi);

    int32_t orX = 0, orY = 0, orZ = 0;
    for (const auto& corner : corners) {
        // Depth is classed on the corner before the divide, x and y on the projected point.
        orZ |= classify(corner[2], vb->lo[2], vb->hi[2]);
        float s[3];
        projectPoint(vb, corner, s);
        y->take(s[1]);
        orX |= classify(s[0], screenLo[0], screenHi[0]);
        orY |= classify(s[1], screenLo[1], screenHi[1]);
    }
    // Equality matters, not just the bit: one corner above in y gives 2 | 4 = 6, and the box is no
    // longer inside.
    if (orX == kInside && orY == kInside && orZ == kInside) {
        *viewClass = VIEW_INSIDE;
        return 0;
    }
    // All corners beyond one depth limit is enough to be outside. For x and y the same holds only
    // while no corner is below the near limit, as a projection from behind the eye can land on the
    // wrong side.
    if (allOneSide(orZ) || (!(orZ & kBelow) && (allOneSide(orX) || allOneSide(orY)))) {
        *viewClass = VIEW_OUTSIDE;
        return 0;
    }
    if (orZ & kBelow) {
        // Corners behind the eye project meaninglessly: the faces are cut at
        // the near plane and only what is in front counts.
        const ZvStatus status = cutFacesAtNear(vb, corners, screenLo, screenHi, y, viewClass);
        // A failed cut still leaves a class, the one that rules nothing out, and the status goes
        // back to the caller as well.
        if (status != 0) *viewClass = VIEW_CROSSING;
        return status;
    }
    *viewClass = VIEW_CROSSING;
    return 0;
}

// The y range of the projected corners.
ZvStatus projectedYRange(const ViewBox* vb, const float* matrix, const Bound* bound, float* yMax,
                         float* yMin) {
    // Without a line count there is no range to give for an infinite bound; viewRange, which has
    // one, answers it.
    if (bound->kind == BOUND_INFINITE) return NOT_SUPPORTED;
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    float corners[8][3];
    boxCorners(matrix, bound, corners);
    float hi = 0.0f, lo = 0.0f;
    for (int32_t i = 0; i < 8; ++i) {
        float s[3];
        projectPoint(vb, corners[i], s);
        // The first corner sets both ends, so the starting zeros never count: corners from 50 to
        // 80 give 50 and 80, not 0 and 80.
        if (i == 0 || s[1] > hi) hi = s[1];
        if (i == 0 || s[1] < lo) lo = s[1];
    }
    *yMax = hi;
    if (yMin != nullptr) *yMin = lo;
    return 0;
}

ZvStatus viewRange(const ViewBox* vb, int16_t lineCount, const float* matrix, const Bound* bound,
                   float* yMax, float* yMin, int32_t* viewClass) {
    if (bound->kind == BOUND_INFINITE) {
        *viewClass = VIEW_CROSSING;
        *yMax = static_cast<float>(lineCount);
        if (yMin != nullptr) *yMin = -1.0f;
        return 0;
    }
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    // Infinite start values let the first corner set both ends, however large its y is.
    YTrack y = {-HUGE_VALF, HUGE_VALF};
    const ZvStatus status = classifyBox(vb, matrix, bound, &y, viewClass);
    *yMax = y.yMax;
    if (yMin != nullptr) *yMin = y.yMin;
    return status;
}

} // namespace

// Kind conversion.
ZvStatus convertBound(const Bound* source, Bound* output, int32_t wantedKind) {
    // Works for a source of whatever kind. Only the kind is written, so the values of the output
    // must not be read afterwards.
    if (wantedKind == BOUND_INFINITE) {
        output->kind = BOUND_INFINITE;
        return 0;
    }
    // An infinite bound has no finite form; the 1 tells this apart from the error codes below.
    if (source->kind == BOUND_INFINITE) return 1;
    if ((source->kind == BOUND_BOX && wantedKind == BOUND_BOX) ||
        (source->kind == BOUND_SPHERE && wantedKind == BOUND_SPHERE)) {
        *output = *source;
        return 0;
    }
    if (source->kind == BOUND_SPHERE && wantedKind == BOUND_BOX) {
        // The centre is in the first three values and the radius in the fourth: centre 5 and
        // radius 2 give 3 to 7 on that axis. Source and output must be different objects here, as
        // the first axis already overwrites the fourth value.
        const float* s = source->values;
        output->kind = BOUND_BOX;
        for (int32_t axis = 0; axis < 3; ++axis) {
            output->values[axis] = s[axis] - s[3];
            output->values[3 + axis] = s[axis] + s[3];
        }
        return 0;
    }
    if (source->kind == BOUND_BOX && wantedKind == BOUND_SPHERE) {
        output->kind = BOUND_SPHERE;
        return NOT_SUPPORTED;
    }
    return UNKNOWN_BOUND_TYPE;
}

// Union: ties take b's value.
ZvStatus unionBound(const Bound* a, const Bound* b, Bound* output, int32_t wantedKind) {
    // Tested before the kinds are checked, so an infinite operand or request gives an infinite
    // union even if the other kind is unknown.
    if (a->kind == BOUND_INFINITE || b->kind == BOUND_INFINITE || wantedKind == BOUND_INFINITE) {
        *output = Bound{BOUND_INFINITE, {0, 0, 0, 0, 0, 0}};
        return 0;
    }
    const bool known = (a->kind == BOUND_BOX || a->kind == BOUND_SPHERE) &&
                       (b->kind == BOUND_BOX || b->kind == BOUND_SPHERE);
    if (wantedKind == BOUND_BOX && a->kind == BOUND_BOX && b->kind == BOUND_BOX) {
        // Built apart from the output, so the output may be the same object as a or b.
        Bound u;
        u.kind = BOUND_BOX;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const float aMin = a->values[axis], bMin = b->values[axis];
            const float aMax = a->values[3 + axis], bMax = b->values[3 + axis];
            u.values[axis] = bMin <= aMin ? bMin : aMin;
            u.values[3 + axis] = bMax >= aMax ? bMax : aMax;
        }
        *output = u;
        return 0;
    }
    // Separates pairs of known kinds that have no union here from kinds that are not known.
    if ((wantedKind == BOUND_BOX || wantedKind == BOUND_SPHERE) && known) return NOT_SUPPORTED;
    return UNKNOWN_BOUND_TYPE;
}

// Replaces the box by the axis-aligned box around its eight transformed corners. Rotation can make
// it grow: a square of side 2 turned by 45 degrees about z needs about 2.83 in x and y. Repeated
// calls can therefore widen it further.
ZvStatus transformBound(const float* matrix, Bound* bound) {
    if (bound->kind == BOUND_INFINITE) return 0;
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    float corners[8][3];
    boxCorners(matrix, bound, corners);
    float lo[3] = {corners[0][0], corners[0][1], corners[0][2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int32_t i = 1; i < 8; ++i) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            const float v = corners[i][axis];
            // One test excludes the other because both ends start from the same corner, so a value
            // cannot be below lo and above hi.
            if (v < lo[axis])
                lo[axis] = v;
            else if (v > hi[axis])
                hi[axis] = v;
        }
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
        bound->values[axis] = lo[axis];
        bound->values[3 + axis] = hi[axis];
    }
    return 0;
}

ZvStatus boundMaxExtent(const Bound* bound, float* extent) {
    if (bound->kind == BOUND_INFINITE) {
        *extent = 1.0f;
        return 0;
    }
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    // The longest side, not the diagonal: sides of 2, 5 and 3 give 5.
    float e = bound->values[3] - bound->values[0];
    for (int32_t axis = 1; axis < 3; ++axis) {
        const float d = bound->values[3 + axis] - bound->values[axis];
        if (d > e) e = d;
    }
    *extent = e;
    return 0;
}

// Slab test, axis by axis.
ZvStatus rayBoxEntry(const Bound* bound, const RayRecord* ray, float* entry) {
    // An answer of 0 means that the ray misses. An infinite bound, or an origin in or on the box,
    // gives 1; otherwise the answer is the distance to the entry, counted in lengths of the
    // direction vector.
    if (bound->kind == BOUND_INFINITE) {
        *entry = 1.0f;
        return 0;
    }
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    const float* lo = bound->values;
    const float* hi = bound->values + 3;
    const float* o = ray->origin;
    const float* d = ray->direction;
    if (lo[0] <= o[0] && o[0] <= hi[0] && lo[1] <= o[1] && o[1] <= hi[1] && lo[2] <= o[2] &&
        o[2] <= hi[2]) {
        *entry = 1.0f;
        return 0;
    }
    float tEntry = 0.0f, tExit = kFarRay;
    for (int32_t axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of planes never crosses them. It misses if it starts outside
        // them; otherwise this axis sets no limit, and the division by zero is avoided.
        if (d[axis] == 0.0f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) {
                *entry = 0.0f;
                return 0;
            }
            continue;
        }
        // The sign of the direction decides which plane is met first, so that tNear does not
        // exceed tFar.
        const float nearPlane = d[axis] < 0.0f ? hi[axis] : lo[axis];
        const float farPlane = d[axis] < 0.0f ? lo[axis] : hi[axis];
        const float tFar = (farPlane - o[axis]) / d[axis];
        const float tNear = (nearPlane - o[axis]) / d[axis];
        // The far plane lies behind the origin, so the whole box does.
        if (tFar < 0.0f) {
            *entry = 0.0f;
            return 0;
        }
        if (tFar < tExit) tExit = tFar;
        // A negative tNear means that the origin is already past this near plane, which then does
        // not delay the entry.
        if (tNear >= 0.0f && tNear > tEntry) tEntry = tNear;
        // The ray must be between all three pairs of planes at once. With x crossed from 2 to 4
        // and y from 5 to 6, tExit is 4 and tEntry 5, so the ray has left one pair before it
        // enters the other.
        if (tExit < tEntry) {
            *entry = 0.0f;
            return 0;
        }
    }
    *entry = tEntry;
    return 0;
}

// Like convertBound to a box, but into six plain floats, minima first. For a sphere, box must not
// overlap the bound's values, which are read again for each axis. An infinite bound returns 1 and
// leaves box untouched.
ZvStatus boundToBox(const Bound* bound, float* box) {
    if (bound->kind == BOUND_BOX) {
        for (int32_t i = 0; i < 6; ++i)
            box[i] = bound->values[i];
        return 0;
    }
    if (bound->kind == BOUND_SPHERE) {
        const float* s = bound->values;
        for (int32_t axis = 0; axis < 3; ++axis) {
            box[axis] = s[axis] - s[3];
            box[3 + axis] = s[axis] + s[3];
        }
        return 0;
    }
    return bound->kind == BOUND_INFINITE ? 1 : UNKNOWN_BOUND_TYPE;
}

ZvStatus boundContains(const Bound* a, const Bound* b, int32_t* contains) {
    *contains = 1;
    // Holds for any b, so b is not even looked at.
    if (a->kind == BOUND_INFINITE) return 0;
    Bound converted;
    // Brings b to a's kind, so a sphere is tested by the box around it. An infinite b inside a
    // finite a returns 1 with contains still set, so callers must check the status before the
    // answer.
    const ZvStatus status = convertBound(b, &converted, a->kind);
    if (status != 0) return status;
    if (a->kind != BOUND_BOX) return boxKindStatus(a);
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Touching faces still count as contained, since only a strict excess clears the answer.
        if (converted.values[3 + axis] > a->values[3 + axis] ||
            converted.values[axis] < a->values[axis])
            *contains = 0;
    }
    return 0;
}

// Projected y extents.
ZvStatus boxYMax(const ViewBox* viewBox, const float* matrix, const Bound* bound, float* yMax) {
    return projectedYRange(viewBox, matrix, bound, yMax, nullptr);
}

ZvStatus boxYRange(const ViewBox* viewBox, const float* matrix, const Bound* bound, float* yMax,
                   float* yMin) {
    return projectedYRange(viewBox, matrix, bound, yMax, yMin);
}

// View classification.
ZvStatus boxYMaxView(const ViewBox* viewBox, int16_t lineCount, const float* matrix,
                     const Bound* bound, float* yMax, int32_t* viewClass) {
    return viewRange(viewBox, lineCount, matrix, bound, yMax, nullptr, viewClass);
}

ZvStatus boxYRangeView(const ViewBox* viewBox, int16_t lineCount, const float* matrix,
                       const Bound* bound, float* yMax, float* yMin, int32_t* viewClass) {
    return viewRange(viewBox, lineCount, matrix, bound, yMax, yMin, viewClass);
}

ZvStatus boxViewClass(const ViewBox* viewBox, const float* matrix, const Bound* bound,
                      int32_t* viewClass) {
    if (bound->kind == BOUND_INFINITE) {
        *viewClass = VIEW_CROSSING;
        return 0;
    }
    if (bound->kind != BOUND_BOX) return boxKindStatus(bound);
    // The range is thrown away here, so its start values do not matter.
    YTrack y = {0.0f, 0.0f};
    return classifyBox(viewBox, matrix, bound, &y, viewClass);
}

ZvStatus boxScreenRect(const ViewBox* viewBox, const float* pointMatrix, const Bound* bound,
                       float* rect) {
    if (bound->kind != BOUND_BOX) return NOT_SUPPORTED;
    float corners[8][3];
    boxCorners(pointMatrix, bound, corners);
    for (int32_t i = 0; i < 8; ++i) {
        float s[3];
        projectPoint(viewBox, corners[i], s);
        // The order is minimum x, minimum y, maximum x, maximum y. The first corner sets all four,
        // so rect needs no start values from the caller.
        if (i == 0 || s[0] < rect[0]) rect[0] = s[0];
        if (i == 0 || s[1] < rect[1]) rect[1] = s[1];
        if (i == 0 || s[0] > rect[2]) rect[2] = s[0];
        if (i == 0 || s[1] > rect[3]) rect[3] = s[1];
    }
    return 0;
}
