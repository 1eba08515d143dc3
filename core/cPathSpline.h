#pragma once

#include <vector>

#include "core/Vector3.h"
#include "core/cQLOobj.h"

class cVertArray;

// |H'(f)| of the Hermite segment from P0 to P1 with tangents T0 and T1.
float HermiteSpeed(float f, const Vector3& P0, const Vector3& P1, const Vector3& T0,
                   const Vector3& T1);

// A smooth path through the points of a vertex array (channels 0-2), made
// for one interpolation call: cubic Hermite segments with tangents shaped by
// tension and bias, measured by arc length, optionally with a time warp that
// maps normalised time to the fraction of the length reached.
class cPathSpline : public cQLOobj {
  public:
    // Keeps the arrays; nothing is read before Build.
    cPathSpline(const cVertArray* points, const cVertArray* timeWarp, float tension, float bias);

    // Reads the points, makes the tangents and measures the segments. Fewer
    // than three points, a time warp without both channels or with fewer
    // than two entries, or warp times that do not increase raise the
    // not-supported exception.
    void Build();

    int GetPointCount() const { return m_nPoints; }
    float GetTotalLength() const { return m_fTotal; }
    // Length of segment i from a to b (parameters in [0, 1]), by Simpson's
    // rule over 20 intervals.
    float SegmentLength(int i, float a, float b) const;
    // The end of segment i (i = 0 .. n - 2), C[i] = lengths of segments 0..i.
    float CumulativeLength(int i) const { return m_cumulative[static_cast<size_t>(i)]; }
    Vector3 PointAt(int i, float f) const;
    void Derivatives(int i, float f, Vector3& first, Vector3& second) const;
    Vector3 PointAtDistance(float s) const;
    void FrameAtDistance(float s, Vector3& point, Vector3& tangent, Vector3& normal,
                         Vector3& side) const;
    // The fraction of the length reached at normalised time t.
    float TimeWarp(float t) const;
    bool IsClosed() const { return m_bClosed; }
    const Vector3& GetTangent(int i) const { return m_tangents[static_cast<size_t>(i)]; }

  private:
    // Segment and parameter of a distance along the path.
    void Locate(float s, int& segment, float& f) const;

    const cVertArray* m_pPoints;
    const cVertArray* m_pTimeWarp;
    int m_nPoints = 0;
    int m_nSegments = 0;
    std::vector<Vector3> m_points;
    std::vector<Vector3> m_tangents;
    std::vector<float> m_cumulative;
    float m_fTotal = 0.0f;
    float m_fTension;
    float m_fBias;
    bool m_bClosed = false;
    // The time warp's values and times, checked by Build.
    const float* m_pWarpValues = nullptr;
    const float* m_pWarpTimes = nullptr;
    int m_nWarp = 0;
};
