// Least-squares fitting of cubic Bezier curves to a run of outline points,
// splitting the run at its worst point until every piece fits. Points are
// used in x and y only.
#pragma once

#include <vector>

#include "core/Vector3.h"

// The four control points of one cubic.
struct CubicSegment {
    Vector3 p[4];
};

// The most segments the fit of one outline may store.
constexpr int kMaxOutlineSegments = 300;

// The cubic Bernstein basis function i (0..3) at u.
float bernstein(int i, float u);
// The point at t of the Bezier curve of degree (degree + 1 control points),
// by repeated linear interpolation.
Vector3 bezierPoint(int degree, const Vector3* control, float t);
// The cubic from p0 to pn leaving along t1 and arriving along t2 that best
// fits the points at their parameters.
CubicSegment solveControlPoints(const Vector3* points, int n, const float* u, const Vector3& t1,
                                const Vector3& t2);
// The largest squared distance of an interior point from the cubic at its
// parameter (the later point on equal values), and that point's index.
float maxFitError(const Vector3* points, int n, const CubicSegment& cubic, const float* u,
                  int* worst);
// One Newton step that moves u toward the parameter of the point nearest p.
float refineParameter(const CubicSegment& cubic, const Vector3& p, float u);
// The unit vector of v, or the zero vector when v has no length.
Vector3 unitOrZero(const Vector3& v);

// The work of fitting one outline: its stored segments and scratch room for
// refined parameters (sized to the outline).
struct OutlineFit {
    std::vector<CubicSegment> segments;
    std::vector<float> refined;
    int pending = 0; // runs waiting on a split
    bool overflowed = false;
};

// Fits points 0..n - 1 (a run of 2 points or more) with the given end
// tangents; u holds the points' parameters and is renormalised in place.
// Stores the segments in order; gives up (overflowed) once the stored
// segments and the pending runs exceed kMaxOutlineSegments.
void fitRun(const Vector3* points, int n, const Vector3& t1, const Vector3& t2, float tolerance,
            float* u, OutlineFit& fit);

// Parameters by chord length: each step adds the integer part of the length
// of the whole-number coordinate differences, then all are divided by the
// last (unless it is 0).
void chordParameters(const Vector3* points, int n, float* u);

// Fits a whole outline of n >= 3 points; answers the number of segments, or 0
// when the outline needs more than kMaxOutlineSegments. u holds n floats of
// scratch for the chord parameters.
int fitOutline(const Vector3* points, int n, float tolerance, float* u, OutlineFit& fit);
