// One cubic Bezier segment of four control points: the single curve evaluator
// of the geometry code (paths, profiles, side patches, traced outlines). A
// small value-like object: it owns nothing and stores nothing in an archive.
#pragma once

#include "core/Vector3.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CRuntimeClass.h"

class cCubicBezier : public CObject {
    DECLARE_DYNCREATE(cCubicBezier)
  public:
    cCubicBezier() = default; // control points unset: call SetPoints first

    void SetPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3);

    // t is not clamped: values outside 0..1 extrapolate the same polynomial.
    void PointAt(float t, Vector3& out) const;
    // The tangent; where it vanishes near an end (a control point repeats its
    // neighbour) a vector of length 6 towards the next distinct control point.
    void Derivative(float t, Vector3& out) const;
    // The tangent turned a quarter turn in the xy plane, not normalised; out
    // stays as the caller set it when no direction can be found.
    void Normal2D(float t, Vector3& out) const;
    // Length of the polyline of n chords; 0 for n = 0.
    float ArcLength(unsigned n) const;
    // 1 when both inner control points lie near the chord (absolute tolerance).
    int IsFlat() const;

    const Vector3& GetPoint(int i) const { return m_p[i]; }

  private:
    Vector3 m_p[4];
};
