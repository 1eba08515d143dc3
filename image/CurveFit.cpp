// Cubic Bezier fitting of outline runs.
#include "image/CurveFit.h"

#include <cmath>

namespace {

// Leaves z out, so every fit quantity built on it is measured in the image plane.
float dot2(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y;
}

Vector3 scaled(const Vector3& v, float f) {
    return Vector3(v.x * f, v.y * f, v.z * f);
}

// Whole-number part of a coordinate difference, limited far beyond any
// image so that its square stays exact in 64 bits.
long long wholeDifference(float a, float b) {
    // Truncation is toward zero: 2.7 gives 2 and -2.7 gives -2. A NaN comes out of fmin as 1e9, so
    // the cast always gets a number in range.
    const double d = std::trunc(static_cast<double>(a) - static_cast<double>(b));
    return static_cast<long long>(std::fmax(-1e9, std::fmin(1e9, d)));
}

// The integer part of the square root of a whole number; the small ones from
// a table, as the chord lengths are mostly short.
long long chordLength(long long squared) {
    static const int kRoots[50] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 4,
                                   4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                   5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7};
    // The table covers 0 to 49: 25 gives 5, 48 gives 6 and 49 gives 7.
    if (squared < 50) return kRoots[squared];
    return static_cast<long long>(std::sqrt(static_cast<double>(squared)));
}

} // namespace

float bernstein(int i, float u) {
    // The four functions sum to 1 at any u, apart from rounding, which lets solveControlPoints
    // group them into end-point weights.
    const float t = 1.0f - u;
    switch (i) {
    case 0:
        return t * t * t;
    case 1:
        return 3.0f * u * t * t;
    case 2:
        return 3.0f * u * u * t;
    default:
        return u * u * u;
    }
}

Vector3 bezierPoint(int degree, const Vector3* control, float t) {
    // Room for four points limits degree to 3. Each level overwrites the array from the front,
    // reading work[i + 1] before it is replaced. The result's z is that of the first control
    // point.
    Vector3 work[4];
    for (int i = 0; i <= degree; ++i)
        work[i] = control[i];
    for (int level = 1; level <= degree; ++level)
        for (int i = 0; i <= degree - level; ++i) {
            work[i].x = (1.0f - t) * work[i].x + t * work[i + 1].x;
            work[i].y = (1.0f - t) * work[i].y + t * work[i + 1].y;
        }
    return work[0];
}

Vector3 unitOrZero(const Vector3& v) {
    const double len = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                 static_cast<double>(v.z) * v.z);
    // Written as a negated comparison so that a NaN length also gives the zero vector, as an
    // infinite one does.
    if (!(len > 0.0) || !std::isfinite(len)) return Vector3();
    return Vector3(v.x / len, v.y / len, v.z / len);
}

// Both end points are fixed, and the inner control points may slide along t1 and t2. That leaves
// two unknown lengths, found from a 2 x 2 least-squares system. Both tangents point into the curve
// from their own end.
CubicSegment solveControlPoints(const Vector3* points, int n, const float* u, const Vector3& t1,
                                const Vector3& t2) {
    const Vector3& p0 = points[0];
    const Vector3& pn = points[n - 1];
    float c00 = 0.0f, c01 = 0.0f, c11 = 0.0f, x0 = 0.0f, x1 = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vector3 a1 = scaled(t1, bernstein(1, u[i]));
        const Vector3 a2 = scaled(t2, bernstein(2, u[i]));
        c00 += dot2(a1, a1);
        c01 += dot2(a1, a2);
        c11 += dot2(a2, a2);
        const float b0 = bernstein(0, u[i]) + bernstein(1, u[i]);
        const float b1 = bernstein(2, u[i]) + bernstein(3, u[i]);
        // What remains of the point when both inner control points sit on their end points; the
        // tangent terms have to make up this difference.
        const Vector3 r = points[i] - (scaled(p0, b0) + scaled(pn, b1));
        x0 += dot2(r, a1);
        x1 += dot2(r, a2);
    }
    const float det = c00 * c11 - c01 * c01;
    // The fallback puts each inner point a third of the chord along its tangent. It applies when
    // the system is nearly singular: a two-point run has parameters 0 and 1, where all sums are 0,
    // so a chord of 9 gives lengths of 3.
    const float third = (pn - p0).Length() / 3.0f;
    float alphaL = third, alphaR = third;
    if (std::fabs(det) >= 0.0001f) {
        alphaL = (x0 * c11 - x1 * c01) / det;
        alphaR = (c00 * x1 - c01 * x0) / det;
    }
    // A negative (or unmeasurable) length would loop the curve back.
    if (alphaL < 0.0f || alphaR < 0.0f || !std::isfinite(alphaL) || !std::isfinite(alphaR)) {
        alphaL = third;
        alphaR = third;
    }
    return {{p0, p0 + scaled(t1, alphaL), pn + scaled(t2, alphaR), pn}};
}

float maxFitError(const Vector3* points, int n, const CubicSegment& cubic, const float* u,
                  int* worst) {
    float largest = 0.0f;
    *worst = n / 2;
    for (int i = 1; i < n - 1; ++i) {
        const Vector3 q = bezierPoint(3, cubic.p, u[i]);
        const float dx = q.x - points[i].x, dy = q.y - points[i].y;
        const float d = dx * dx + dy * dy;
        // A NaN distance fails this test and is passed over, so worst keeps its last valid index
        // or the middle.
        if (d >= largest) {
            largest = d;
            *worst = i;
        }
    }
    return largest;
}

// Solves for the place where the offset from p is perpendicular to the curve, that is (Q(u) - p) .
// Q'(u) = 0. The denominator is the derivative of that product.
float refineParameter(const CubicSegment& cubic, const Vector3& p, float u) {
    Vector3 d1[3], d2[2];
    for (int i = 0; i < 3; ++i)
        d1[i] = scaled(cubic.p[i + 1] - cubic.p[i], 3.0f);
    for (int i = 0; i < 2; ++i)
        d2[i] = scaled(d1[i + 1] - d1[i], 2.0f);
    const Vector3 q = bezierPoint(3, cubic.p, u);
    const Vector3 q1 = bezierPoint(2, d1, u);
    const Vector3 q2 = bezierPoint(1, d2, u);
    const Vector3 off = q - p;
    const float numerator = dot2(off, q1);
    const float denominator = dot2(q1, q1) + dot2(off, q2);
    // With a near-zero slope the step would be huge, so u stays as it was. An accepted step is not
    // clamped to 0..1.
    if (std::fabs(denominator) > 1e-6f) {
        const float next = u - numerator / denominator;
        if (std::isfinite(next)) return next;
    }
    return u;
}

namespace {

// Parameters from 0 at the run's first point to 1 at its last.
void renormalise(float* u, int n) {
    // First and span are read before the loop overwrites the array. Values 0.4, 0.5, 0.8 become 0,
    // 0.25, 1. A run with no span is spaced evenly instead, which needs n of at least 2.
    const float first = u[0];
    const float span = u[n - 1] - first;
    for (int i = 0; i < n; ++i)
        u[i] = span > 0.0f && std::isfinite(span) ? (u[i] - first) / span
                                                  : static_cast<float>(i) / (n - 1);
}

bool store(OutlineFit& fit, const CubicSegment& cubic) {
    // Each waiting run reserves a place: with 299 stored and 1 pending, the next segment is
    // refused.
    if (static_cast<int>(fit.segments.size()) + fit.pending >= kMaxOutlineSegments) {
        fit.overflowed = true;
        return false;
    }
    fit.segments.push_back(cubic);
    return true;
}

} // namespace

void fitRun(const Vector3* points, int n, const Vector3& t1, const Vector3& t2, float tolerance,
            float* u, OutlineFit& fit) {
    // Once the limit is hit, the remaining recursive calls return at once.
    if (fit.overflowed) return;
    renormalise(u, n);
    // Without interior points there is nothing to miss: the cubic stands.
    if (n <= 2) {
        store(fit, solveControlPoints(points, n, u, t1, t2));
        return;
    }
    // Refined values go to the scratch array, leaving u with the chord parameters a split needs.
    // All recursion levels share that array, as none reads it after splitting.
    const float* params = u;
    int worst = n / 2;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const CubicSegment cubic = solveControlPoints(points, n, params, t1, t2);
        const float error = maxFitError(points, n, cubic, params, &worst);
        // The error is a squared distance but is compared with the tolerance as given. At
        // tolerance 4, errors below 4 are accepted, those up to 16 are refined and larger ones
        // split at once. Below 1 there is no band for refinement.
        if (error < tolerance) {
            store(fit, cubic);
            return;
        }
        // The fifth attempt leaves before refining, so a run gets at most five solves and four
        // refinements.
        if (error > tolerance * tolerance || attempt == 5) break;
        if (params == u) {
            for (int i = 0; i < n; ++i)
                fit.refined[i] = u[i];
            params = fit.refined.data();
        }
        for (int i = 0; i < n; ++i)
            fit.refined[i] = refineParameter(cubic, points[i], params[i]);
    }
    int s = worst;
    // Keeps three or more points in both halves where possible. Otherwise the middle is used: n =
    // 3 splits at 1 into two runs of two points, which end the recursion.
    if (s < 2 || s >= n - 2) s = n / 2;
    // Half the vector from the next point back to the previous one, so it points into the first
    // half. The second half takes its negative, giving both pieces the same tangent line at the
    // join.
    const Vector3 split =
        unitOrZero(scaled((points[s - 1] - points[s]) + (points[s] - points[s + 1]), 0.5f));
    // The second half waits while the first is fitted; counting it keeps the
    // depth of the split bounded by the segment limit.
    ++fit.pending;
    if (static_cast<int>(fit.segments.size()) + fit.pending > kMaxOutlineSegments)
        fit.overflowed = true;
    // The halves share point s, and fitting the first rescales its parameter to 1. The old value
    // must be put back, or the second half would start from 1 instead of, say, 0.4.
    const float kept = u[s];
    fitRun(points, s + 1, t1, split, tolerance, u, fit);
    u[s] = kept;
    // The second half stops waiting here, so its reserved place is free for its own segments.
    --fit.pending;
    fitRun(points + s, n - s, scaled(split, -1.0f), t2, tolerance, u + s, fit);
}

void chordParameters(const Vector3* points, int n, float* u) {
    u[0] = 0.0f;
    for (int i = 1; i < n; ++i) {
        const long long dx = wholeDifference(points[i].x, points[i - 1].x);
        const long long dy = wholeDifference(points[i].y, points[i - 1].y);
        // Steps shorter than one whole unit in both directions add 0. Points (0,0), (3,4), (3,10)
        // accumulate 0, 5, 11 and end as 0, 5/11, 1.
        u[i] = u[i - 1] + static_cast<float>(chordLength(dx * dx + dy * dy));
    }
    const float total = u[n - 1];
    // With a total of 0 all parameters stay 0, and renormalise later spaces them evenly.
    if (total > 0.0f)
        for (int i = 0; i < n; ++i)
            u[i] /= total;
}

int fitOutline(const Vector3* points, int n, float tolerance, float* u, OutlineFit& fit) {
    fit.segments.clear();
    fit.pending = 0;
    fit.overflowed = false;
    if (n < 3) return 0;
    // The scratch array grows but never shrinks, so one OutlineFit can serve many outlines.
    // Sub-runs are shorter than n and fit in it.
    if (fit.refined.size() < static_cast<size_t>(n)) fit.refined.resize(static_cast<size_t>(n));
    // Each end tangent aims at the midpoint of the two nearest points, which evens out a single
    // stray step. This is why at least three points are needed.
    const Vector3 t1 = unitOrZero(scaled(points[1] + points[2], 0.5f) - points[0]);
    const Vector3 t2 = unitOrZero(scaled(points[n - 3] + points[n - 2], 0.5f) - points[n - 1]);
    chordParameters(points, n, u);
    fitRun(points, n, t1, t2, tolerance, u, fit);
    if (fit.overflowed) {
        // A partial outline is discarded, so callers get the complete fit or none.
        fit.segments.clear();
        return 0;
    }
    return static_cast<int>(fit.segments.size());
}
