/*
 * Evaluates a spline through position keys by distance travelled. Each function calls Build before
 * it queries the spline. Except in the arc table, t goes through TimeWarp and is multiplied by the
 * total length, so it selects a fraction of the length and not of the key index.
 */
#include "core/RequireChannel.h"
#include "core/VertInterpolation.h"
#include "core/cPathSpline.h"
#include "core/cVertArray.h"

namespace {
void PutVector(float* const channel[3], const Vector3& v) {
    channel[0][0] = v.x;
    channel[1][0] = v.y;
    channel[2][0] = v.z;
}
void RequireVector(cVertArray* out, int first, float* channel[3]) {
    for (int c = 0; c < 3; ++c)
        channel[c] = RequireChannel(out, first + c, 1);
}
} // namespace

// Path: the point at the warped fraction of the length.
void InterpolatePath(float t, cVertArray* keys, cVertArray* aux, float tension, float bias,
                     cVertArray* out) {
    float* point[3];
    // The output channels are fetched before the spline is built, so a refused output stops the
    // call early.
    RequireVector(out, 0, point);
    cPathSpline spline(keys, aux, tension, bias);
    spline.Build();
    PutVector(point, spline.PointAtDistance(spline.TimeWarp(t) * spline.GetTotalLength()));
}

std::vector<Vector3> SamplePath(cVertArray* keys, float tension, float bias, int steps) {
    cPathSpline spline(keys, nullptr, tension, bias);
    spline.Build();
    // Both ends are included: 4 steps give 5 samples, at t = 0, 0.25, 0.5, 0.75 and 1. Steps must
    // be at least 1, as t divides by it.
    std::vector<Vector3> samples(static_cast<size_t>(steps) + 1);
    for (int m = 0; m <= steps; ++m) {
        const float t = static_cast<float>(m) / static_cast<float>(steps);
        samples[static_cast<size_t>(m)] =
            spline.PointAtDistance(spline.TimeWarp(t) * spline.GetTotalLength());
    }
    return samples;
}

// Arc table: 0 at the first point, then the running length at each later
// point over the whole length.
void InterpolateArcTable(cVertArray* keys, cVertArray* out, float tension, float bias) {
    cPathSpline spline(keys, nullptr, tension, bias);
    spline.Build();
    const int n = spline.GetPointCount();
    float* table = RequireChannel(out, 0, n);
    const float total = spline.GetTotalLength();
    table[0] = 0.0f;
    // Segment i - 1 ends at point i, hence the shifted index: segment lengths 3 and 1 give 0, 0.75
    // and 1.
    for (int i = 1; i < n; ++i)
        table[i] = spline.CumulativeLength(i - 1) / total;
}

// Path frame: point, tangent, normal and side vector at the warped fraction.
void InterpolatePathFrame(float t, cVertArray* keys, cVertArray* aux, float tension, float bias,
                          cVertArray* out) {
    float *point[3], *tangent[3], *normal[3], *side[3];
    // Each vector takes three channels in a row: point 0 to 2, normal 4 to 6, tangent 12 to 14,
    // side 15 to 17.
    RequireVector(out, 0, point);
    RequireVector(out, 12, tangent);
    RequireVector(out, 4, normal);
    RequireVector(out, 15, side);
    cPathSpline spline(keys, aux, tension, bias);
    spline.Build();
    Vector3 p, T, N, B;
    spline.FrameAtDistance(spline.TimeWarp(t) * spline.GetTotalLength(), p, T, N, B);
    PutVector(point, p);
    PutVector(tangent, T);
    PutVector(normal, N);
    PutVector(side, B);
}
