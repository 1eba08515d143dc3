/*
 * Turns key points into a cubic Hermite spline and finds points and moving frames at a given
 * distance along it. Build has to run before any query: it copies the points, derives a tangent
 * for each and stores running segment lengths. Distance queries use those sums to pick a segment,
 * bisect for the local parameter and evaluate the curve there. The time warp is a separate
 * one-dimensional curve read through pointers into its own array, so that array's channels must
 * stay in place while the spline is used.
 */
#include "core/cPathSpline.h"

#include <cmath>

#include "core/RequireChannel.h"
#include "core/cVertArray.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/TryScope.h"

namespace {
// The Hermite basis and its first and second derivatives.
struct Basis {
    // Weights of the start point, start tangent, end point and end tangent, in that order; the
    // brace lists below rely on it.
    float h00, h10, h01, h11;
};
Basis Hermite(float f) {
    const float f2 = f * f, f3 = f2 * f;
    // At f = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125; at 0 and 1 only the start or end
    // point counts, so the curve passes through its keys.
    return {2.0f * f3 - 3.0f * f2 + 1.0f, f3 - 2.0f * f2 + f, 3.0f * f2 - 2.0f * f3, f3 - f2};
}
Basis HermiteFirst(float f) {
    const float f2 = f * f;
    return {6.0f * f2 - 6.0f * f, 3.0f * f2 - 4.0f * f + 1.0f, 6.0f * f - 6.0f * f2,
            3.0f * f2 - 2.0f * f};
}
Basis HermiteSecond(float f) {
    return {12.0f * f - 6.0f, 6.0f * f - 4.0f, 6.0f - 12.0f * f, 6.0f * f - 2.0f};
}
Vector3 Combine(const Basis& h, const Vector3& P0, const Vector3& T0, const Vector3& P1,
                const Vector3& T1) {
    return P0 * h.h00 + T0 * h.h10 + P1 * h.h01 + T1 * h.h11;
}
float Scalar(const Basis& h, float p0, float t0, float p1, float t1) {
    return h.h00 * p0 + h.h10 * t0 + h.h01 * p1 + h.h11 * t1;
}
// The unit vector, or false when its length is not above the limit.
bool UnitAbove(const Vector3& v, float limit, Vector3& unit) {
    const float length = v.Length();
    // Written as a negated comparison so that a length that is not a number is refused too. The
    // output is left untouched on refusal, which lets callers chain fallbacks.
    if (!(length > limit)) return false;
    unit = v / length;
    return true;
}
} // namespace

// The length of the first derivative, which SegmentLength integrates to get arc length.
float HermiteSpeed(float f, const Vector3& P0, const Vector3& P1, const Vector3& T0,
                   const Vector3& T1) {
    const float squared = Combine(HermiteFirst(f), P0, T0, P1, T1).LengthSquared();
    return squared < 0.0f ? 0.0f : std::sqrt(squared);
}

// Construction and building
cPathSpline::cPathSpline(const cVertArray* points, const cVertArray* timeWarp, float tension,
                         float bias)
    : cQLOobj(0), m_pPoints(points), m_pTimeWarp(timeWarp), m_fTension(tension), m_fBias(bias) {}

void cPathSpline::Build() {
    const int n = ChannelSize(m_pPoints, 0);
    // The one-sided end tangents each read three keys, so fewer cannot be served.
    if (n < 3) CNotSupportedException::Throw();
    const float* x = RequireChannel(m_pPoints, 0, n);
    const float* y = RequireChannel(m_pPoints, 1, n);
    const float* z = RequireChannel(m_pPoints, 2, n);
    if (m_pTimeWarp) {
        // Channel 1 holds the warp's times and sets the key count; channel 0 must supply a value
        // for each.
        m_nWarp = ChannelSize(m_pTimeWarp, 1);
        if (m_nWarp < 2) CNotSupportedException::Throw();
        m_pWarpValues = RequireChannel(m_pTimeWarp, 0, m_nWarp);
        m_pWarpTimes = RequireChannel(m_pTimeWarp, 1, m_nWarp);
        // The warp divides by successive time differences.
        for (int j = 1; j < m_nWarp; ++j)
            if (!(m_pWarpTimes[j] > m_pWarpTimes[j - 1])) CNotSupportedException::Throw();
    }
    TryWithCleanup(
        [&] {
            m_nPoints = n;
            m_nSegments = n - 1;
            m_points.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                m_points[i].Set(x[i], y[i], z[i]);
            const std::vector<Vector3>& P = m_points;
            // The comparison is exact: a path counts as closed only when its last key repeats the
            // first, with no tolerance.
            m_bClosed = P[0].x == P[n - 1].x && P[0].y == P[n - 1].y && P[0].z == P[n - 1].z;

            // Tangents: interior ones shaped by tension and bias; the ends
            // one-sided on an open path and shared across the seam of a closed one.
            const float keep = 1.0f - m_fTension;
            // With tension and bias 0, keys 0, 2, 6 on one axis give the middle tangent 2 / 2 + 4
            // / 2 = 3. Bias 1 leaves only the incoming difference, 2, and tension 1 makes the
            // tangent zero.
            const float before = 1.0f + m_fBias, after = 1.0f - m_fBias;
            m_tangents.assign(static_cast<size_t>(n), Vector3());
            for (int i = 1; i <= n - 2; ++i)
                m_tangents[i] =
                    ((P[i] - P[i - 1]) * before / 2.0f + (P[i + 1] - P[i]) * after / 2.0f) * keep;
            if (m_bClosed) {
                // The last key repeats the first, so the neighbour before the seam is P[n - 2].
                // Giving both ends the same tangent keeps the direction continuous across the
                // seam.
                const Vector3 seam =
                    ((P[0] - P[n - 2]) * before / 2.0f + (P[1] - P[0]) * after / 2.0f) * keep;
                m_tangents[0] = seam;
                m_tangents[n - 1] = seam;
            } else {
                // Slope of the parabola through three keys, without tension or bias: keys 0, 1, 4
                // give 0 at the start and (12 - 4 + 0) / 2 = 4 at the end.
                m_tangents[0] = (P[1] * 4.0f - P[0] * 3.0f - P[2]) / 2.0f;
                m_tangents[n - 1] = (P[n - 1] * 3.0f - P[n - 2] * 4.0f + P[n - 3]) / 2.0f;
            }

            // Segment lengths, kept as running sums.
            m_cumulative.assign(static_cast<size_t>(m_nSegments), 0.0f);
            float sum = 0.0f;
            for (int i = 0; i < m_nSegments; ++i) {
                sum += SegmentLength(i, 0.0f, 1.0f);
                // Segment lengths 2, 3 and 5 are stored as 2, 5 and 10, so the last entry is the
                // whole length.
                m_cumulative[i] = sum;
            }
            m_fTotal = m_cumulative[m_nSegments - 1];
        },
        [&] {
            // A failure part way leaves an empty spline, not points without matching tangents or
            // lengths.
            m_points.clear();
            m_tangents.clear();
            m_cumulative.clear();
            m_nPoints = m_nSegments = 0;
        });
}

// Segment evaluation
float cPathSpline::SegmentLength(int i, float a, float b) const {
    const Vector3 &P0 = m_points[i], &P1 = m_points[i + 1];
    const Vector3 &T0 = m_tangents[i], &T1 = m_tangents[i + 1];
    // Simpson's rule over 20 equal steps: the ends weigh 1, odd samples 4 and even samples 2, and
    // the sum is scaled by h / 3.
    const float h = (b - a) * 0.05f;
    float odd = 0.0f, even = 0.0f;
    for (int j = 1; j < 20; ++j) {
        const float speed = HermiteSpeed(a + static_cast<float>(j) * h, P0, P1, T0, T1);
        if (j % 2)
            odd += speed;
        else
            even += speed;
    }
    return h / 3.0f *
           (HermiteSpeed(a, P0, P1, T0, T1) + 4.0f * odd + 2.0f * even +
            HermiteSpeed(b, P0, P1, T0, T1));
}
Vector3 cPathSpline::PointAt(int i, float f) const {
    return Combine(Hermite(f), m_points[i], m_tangents[i], m_points[i + 1], m_tangents[i + 1]);
}
void cPathSpline::Derivatives(int i, float f, Vector3& first, Vector3& second) const {
    const Vector3 &P0 = m_points[i], &P1 = m_points[i + 1];
    const Vector3 &T0 = m_tangents[i], &T1 = m_tangents[i + 1];
    first = Combine(HermiteFirst(f), P0, T0, P1, T1);
    second = Combine(HermiteSecond(f), P0, T0, P1, T1);
}

// Distance along the path: the segment that holds it, then bisection on
// the segment's own arc length.
void cPathSpline::Locate(float s, int& segment, float& f) const {
    // Distances at or beyond either end, negative ones included, snap to the end and skip the
    // search.
    if (s < 1e-6f) {
        segment = 0;
        f = 0.0f;
        return;
    }
    if (s > m_fTotal - 1e-6f) {
        segment = m_nSegments - 1;
        f = 1.0f;
        return;
    }
    int c = 0;
    // A distance that matches no segment (a length that is not a number)
    // stays on the last one.
    while (c < m_nSegments - 1 && !(s <= m_cumulative[c]))
        ++c;
    // The distance left within the segment. With sums 2, 5, 10 and s = 4, c is 1, d is 2 and the
    // segment's own length is 3.
    const float d = c == 0 ? s : s - m_cumulative[c - 1];
    const float e = d > 0.0f ? 0.001f * d : 0.001f;
    const float own = c == 0 ? m_cumulative[0] : m_cumulative[c] - m_cumulative[c - 1];
    segment = c;
    if (d < e) {
        f = 0.0f;
        return;
    }
    if (std::fabs(d - own) < e) {
        f = 1.0f;
        return;
    }
    float low = 0.0f, high = 1.0f;
    f = 0.5f;
    // Arc length grows with f, so the interval can be halved until the length is within 0.1
    // percent of d, or for 25 steps at most. On an evenly run segment of length 4 with d = 1, f =
    // 0.5 measures 2 and becomes the upper end, then f = 0.25 measures 1 and the search stops.
    for (int step = 0; step < 25; ++step) {
        f = (low + high) / 2.0f;
        const float length = SegmentLength(c, 0.0f, f);
        if (std::fabs(d - length) <= e) break;
        if (length + 0.001f > d)
            high = f;
        else
            low = f;
    }
}
Vector3 cPathSpline::PointAtDistance(float s) const {
    // The ends return the stored keys themselves, free of evaluation rounding.
    if (s < 1e-6f) return m_points[0];
    if (s > m_fTotal - 1e-6f) return m_points[static_cast<size_t>(m_nPoints - 1)];
    int c;
    float f;
    Locate(s, c, f);
    return PointAt(c, f);
}
void cPathSpline::FrameAtDistance(float s, Vector3& point, Vector3& tangent, Vector3& normal,
                                  Vector3& side) const {
    int c;
    float f;
    Locate(s, c, f);
    point = PointAt(c, f);
    Vector3 d1, d2;
    Derivatives(c, f, d1, d2);
    const Vector3 &key0 = m_tangents[c], &key1 = m_tangents[c + 1];

    // The derivative can vanish, for example at a key whose tangent tension 1 has reduced to zero.
    // The segment's start tangent then stands in, and the z axis if that is too short as well.
    if (!UnitAbove(d1, 1e-8f, tangent)) {
        if (key0.LengthSquared() > 1e-6f)
            tangent = key0 / key0.Length();
        else
            tangent.Set(0.0f, 0.0f, 1.0f);
    }
    Vector3 cross;
    // The second derivative crossed with the first is perpendicular to the plane the curve bends
    // in. On a straight stretch it is zero, so the two key tangents are tried, then the x axis.
    if (!UnitAbove(d2.Cross(d1, cross), 1e-6f, side) &&
        !UnitAbove(key0.Cross(key1, cross), 1e-6f, side))
        side.Set(1.0f, 0.0f, 0.0f);
    if (!UnitAbove(tangent.Cross(side, cross), 1e-8f, normal)) normal.Set(1.0f, 0.0f, 0.0f);
    Vector3 tn;
    // Keeps side from pointing along tangent x normal. For tangent z and side x the normal is y,
    // tangent x normal is -x, the dot product is -1 and side stays as it is.
    if (side.Dot(tangent.Cross(normal, tn)) > 0.0f) side *= -1.0f;
}

// Time warp: a Hermite curve through the warp's values with central
// tangents (one-sided at the ends).
float cPathSpline::TimeWarp(float t) const {
    if (!m_pWarpTimes) return t;
    const int n = m_nWarp;
    const float *x = m_pWarpTimes, *y = m_pWarpValues;
    // Times at or outside the warp's range give exactly 0 or 1, whatever the first and last values
    // are.
    if (t <= x[0] + 1e-6f) return 0.0f;
    if (t > x[n - 1] - 1e-6f) return 1.0f;
    // Finds the first key at or after t, kept between 1 and n - 1 so that a key before it exists.
    int g = 1;
    while (g < n - 1 && x[g] < t)
        ++g;
    const int i = g - 1;
    const float u = (t - x[i]) / (x[g] - x[i]);
    // Slopes are per key, not per unit of time, to match u running from 0 to 1. For values 0, 0.2,
    // 1 and the first interval, r is 0.2 and q is 0.5, so u = 0.5 gives 0.025 + 0.1 - 0.0625 =
    // 0.0625.
    const float r = i == 0 ? y[1] - y[0] : (y[i + 1] - y[i - 1]) / 2.0f;
    const float q = i == n - 2 ? y[n - 1] - y[n - 2] : (y[i + 2] - y[i]) / 2.0f;
    return Scalar(Hermite(u), y[i], r, y[g], q);
}
