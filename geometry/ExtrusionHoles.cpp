// Hole and orientation tests of extrusion contours.
#include "geometry/ExtrusionHoles.h"

#include <cmath>
#include <limits>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"

namespace {
// A nudge lost to the magnitude of y (or a y that is not finite) gives way
// to the next representable value above; a bounded number of rounds covers
// every case, since each strictly raises y or leaves it infinite.
constexpr int kMaxNudgeRounds = 8;

const cVertArray* PolylineAt(const cQLOobarray& polylines, int i) {
    return static_cast<const cVertArray*>(polylines.GetArray().GetAt(i));
}

// A null polyline or one lacking its x or y channel counts as 0 points, which keeps the callers'
// loops from touching it.
int PointCount(const cVertArray* polyline) {
    return polyline && polyline->GetChannel(0) && polyline->GetChannel(1) ? polyline->GetCount()
                                                                          : 0;
}
} // namespace

bool RayCrossesEdge(const RayPoint& p, float ax, float ay, float bx, float by) {
    const double aX = ax - p.x, aY = ay - p.y;
    const double bX = bx - p.x, bY = by - p.y;
    // Both ends strictly above or below the ray. An end exactly at its height gives 0 and passes,
    // so CountRayCrossings moves p.y off the vertices first; otherwise a vertex shared by two
    // edges could count twice.
    if (aY * bY > 0.0) return false;
    // Also keeps the division below from having a zero divisor.
    if (aY - bY == 0.0) return false; // horizontal
    if (aX < 0.0 && bX < 0.0) return false;
    if (aX == bX) return true; // vertical, not left of p
    // The x, relative to p, where the edge meets the ray's height: from (2, -1) to (4, 1) it is 2
    // + 1 * 2 / 2 = 3, a crossing.
    const double crossing = aX - aY * (bX - aX) / (bY - aY);
    return crossing >= 0.0;
}

double DrawNudge(NudgeSource next) {
    for (;;) {
        // Maps 0 to 32767 onto about -5e-5 to 5e-5. Draws up to 16711 fall below 1e-6 and are
        // repeated, so the source must sooner or later give a larger value; 20000 gives about
        // 1.1e-5.
        const double nudge = (next() * 0.0030518509 - 50.0) * 1e-6;
        if (nudge >= 1e-6) return nudge;
    }
}

int CountRayCrossings(RayPoint& p, const cVertArray* polyline, NudgeSource next) {
    const int n = PointCount(polyline);
    int crossings = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const float ax = polyline->GetValue(0, k), ay = polyline->GetValue(1, k);
        const float bx = polyline->GetValue(0, k + 1), by = polyline->GetValue(1, k + 1);
        // Both ends are tested again after each move, because a nudge off one end may land on the
        // other.
        for (int round = 0; round < kMaxNudgeRounds && (p.y == ay || p.y == by); ++round) {
            const double moved = p.y + DrawNudge(next);
            p.y =
                moved > p.y ? moved : std::nextafter(p.y, std::numeric_limits<double>::infinity());
        }
        if (RayCrossesEdge(p, ax, ay, bx, by)) ++crossings;
    }
    return crossings;
}

void ClassifyHoles(const cQLOobarray& polylines, cQLOwordarray& holes, NudgeSource next) {
    const int n = polylines.GetSize();
    holes.SetSize(n);
    const uint16_t zero = 0, one = 1;
    for (int i = 0; i < n; ++i)
        holes.SetAt(i, &zero);
    for (int i = 0; i < n; ++i) {
        const cVertArray* own = PolylineAt(polylines, i);
        if (PointCount(own) == 0) continue;
        // Each contour starts from its unmoved first point, but the point is then shared by all
        // the other polylines, so a nudge made for one also holds for the next.
        RayPoint p{own->GetValue(0, 0), own->GetValue(1, 0)};
        int crossings = 0;
        for (int j = 0; j < n; ++j)
            if (j != i) crossings += CountRayCrossings(p, PolylineAt(polylines, j), next);
        // A contour inside one outline crosses it an odd number of times and is a hole; an island
        // within that hole crosses 1 + 1 = 2 and is not.
        if (crossings % 2 != 0) holes.SetAt(i, &one);
    }
}

int IsPolylineCounterClockwise(const cVertArray* polyline) {
    const int n = PointCount(polyline);
    float sum = 0.0f;
    for (int k = 0; k + 1 < n; ++k) {
        const float x0 = polyline->GetValue(0, k), y0 = polyline->GetValue(1, k);
        const float x1 = polyline->GetValue(0, k + 1), y1 = polyline->GetValue(1, k + 1);
        // The terms add up to twice the signed area if the last point repeats the first. The
        // closed unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2.
        const float term = y1 * x0 - x1 * y0;
        sum += term;
    }
    // A NaN sum fails the comparison and gives 0.
    return sum >= 0.0f ? 1 : 0;
}

void ClassifyOrientations(const cQLOobarray& polylines, cQLOwordarray& orientations) {
    const int n = polylines.GetSize();
    orientations.SetSize(n);
    for (int i = 0; i < n; ++i) {
        const uint16_t word =
            static_cast<uint16_t>(IsPolylineCounterClockwise(PolylineAt(polylines, i)));
        orientations.SetAt(i, &word);
    }
}
