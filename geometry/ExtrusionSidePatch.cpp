// Side patch control points with mitred corners.
#include "geometry/ExtrusionSidePatch.h"

#include <cmath>

#include "core/cVertArray.h"
#include "geometry/cCubicBezier.h"

namespace {
// Just above the square root of 2, so a right-angle corner (cosine 0.7071, stretch 1.414) still
// gets its full mitre and only sharper bends are capped.
constexpr float kMitreLimit = 1.42f;
constexpr float kMitreCosine = 0.70422536f; // just above 1 / 1.42 in single precision

cCubicBezier SegmentOf(const cVertArray& points, int first) {
    Vector3 p[4];
    for (int i = 0; i < 4; ++i)
        points.GetPoint(first + i, p[i]);
    cCubicBezier curve;
    curve.SetPoints(p[0], p[1], p[2], p[3]);
    return curve;
}

Vector3 UnitNormal(const cCubicBezier& curve, float t) {
    Vector3 n(0.0f, 0.0f, 0.0f);
    curve.Normal2D(t, n);
    n.z = 0.0f;
    // Normalize would turn a zero vector into the unit diagonal. A segment without a usable normal
    // therefore keeps zero here, and its control point is not moved sideways.
    if (n.LengthSquared() > 0.0f) n.Normalize();
    return n;
}

// The mean of two unit normals, made unit when it has a length.
Vector3 CornerNormal(const Vector3& a, const Vector3& b) {
    Vector3 n = (a + b) * 0.5f;
    if (n.LengthSquared() > 0.0f) n.Normalize();
    return n;
}
} // namespace

MitreFactors MitreFactorsOf(float c) {
    MitreFactors f;
    if (c >= kMitreCosine) {
        const float stretch = 1.0f / c;
        if (stretch > kMitreLimit) {
            f.corner = kMitreLimit;
            f.inner = kMitreLimit / stretch;
        } else {
            f.corner = stretch;
            f.inner = 1.0f;
        }
    } else {
        f.corner = kMitreLimit;
        // A cosine of 0.5 gives corner 1.42 and inner 0.71. The absolute value keeps the inner
        // offset on the same side when the bend folds back past a right angle.
        f.inner = std::fabs(c) * kMitreLimit;
    }
    return f;
}

void BuildSidePatch(const cVertArray& chain, int contourSegments, int k, bool outward,
                    const cVertArray& profile, int j, Vector3 out[16]) {
    const float forward[4] = {0.0f, 0.33333334f, 0.6666667f, 1.0f};
    const float backward[4] = {1.0f, 0.6666667f, 0.33333334f, 0.0f};
    const float* t = outward ? forward : backward;
    const int C = contourSegments;
    const cCubicBezier current = SegmentOf(chain, 3 * k);
    // The contour is closed, so neighbours wrap round: with four segments, segment 3 is followed
    // by the one at point 0, and segment 0 is preceded by the one at point 9.
    const cCubicBezier next = SegmentOf(chain, k == C - 1 ? 0 : 3 * k + 3);
    const cCubicBezier previous = SegmentOf(chain, k == 0 ? 3 * C - 3 : 3 * k - 3);

    const Vector3 m[4] = {UnitNormal(current, 0.0f), UnitNormal(current, 0.33333334f),
                          UnitNormal(current, 0.6666667f), UnitNormal(current, 1.0f)};
    const Vector3 p = UnitNormal(previous, 1.0f);
    const Vector3 q = UnitNormal(next, 0.0f);
    // The mean does not depend on the order of its arguments, so the two patches that meet at a
    // corner get the same direction there and their edges join.
    Vector3 n[4] = {CornerNormal(m[0], p), m[1], m[2], CornerNormal(m[3], q)};
    // The cosines must be taken before the normals are flipped below; afterwards n and m would
    // point opposite ways and every cosine would change sign.
    const MitreFactors start = MitreFactorsOf(n[0].Dot(m[0]));
    const MitreFactors end = MitreFactorsOf(n[3].Dot(m[3]));
    const float factor[4] = {start.corner, start.inner, end.inner, end.corner};
    if (!outward)
        for (Vector3& v : n)
            v = v * -1.0f;

    const cCubicBezier segment = SegmentOf(profile, 3 * j);
    for (int r = 0; r < 4; ++r) {
        Vector3 sample;
        segment.PointAt(t[r], sample);
        for (int c = 0; c < 4; ++c) {
            Vector3 point;
            chain.GetPoint(3 * k + c, point);
            Vector3 v = point + n[c] * (sample.x * factor[c]);
            // The height comes from the profile alone; whatever z the contour point carries is
            // replaced.
            v.z = sample.z;
            out[4 * r + c] = v;
        }
    }
}
