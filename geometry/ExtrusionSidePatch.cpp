// Side patch control points with mitred corners.
#include "geometry/ExtrusionSidePatch.h"

#include <cmath>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/cCubicBezier.h"
#include "geometry/cMesh.h"

namespace {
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
    const cCubicBezier next = SegmentOf(chain, k == C - 1 ? 0 : 3 * k + 3);
    const cCubicBezier previous = SegmentOf(chain, k == 0 ? 3 * C - 3 : 3 * k - 3);

    const Vector3 m[4] = {UnitNormal(current, 0.0f), UnitNormal(current, 0.33333334f),
                          UnitNormal(current, 0.6666667f), UnitNormal(current, 1.0f)};
    const Vector3 p = UnitNormal(previous, 1.0f);
    const Vector3 q = UnitNormal(next, 0.0f);
    Vector3 n[4] = {CornerNormal(m[0], p), m[1], m[2], CornerNormal(m[3], q)};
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
            v.z = sample.z;
            out[4 * r + c] = v;
        }
    }
}

// Tessellation
namespace {
void Bernstein(float t, float b[4], float d[4]) {
    const float s = 1.0f - t;
    b[0] = s * s * s;
    b[1] = 3.0f * t * s * s;
    b[2] = 3.0f * t * t * s;
    b[3] = t * t * t;
    d[0] = -3.0f * s * s;
    d[1] = 3.0f * s * s - 6.0f * t * s;
    d[2] = 6.0f * t * s - 3.0f * t * t;
    d[3] = 3.0f * t * t;
}

// The point and the two tangents at (s, t): s runs along the contour
// (columns), t along the profile (rows). Summed in plain floats, in the
// same order for every point.
void Evaluate(const Vector3 p[16], float s, float t, Vector3& point, Vector3& ds, Vector3& dt) {
    float bs[4], dbs[4], bt[4], dbt[4];
    Bernstein(s, bs, dbs);
    Bernstein(t, bt, dbt);
    float o[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Vector3& q = p[4 * r + c];
            const float w = bt[r] * bs[c], wu = bt[r] * dbs[c], wv = dbt[r] * bs[c];
            o[0] += q.x * w;
            o[1] += q.y * w;
            o[2] += q.z * w;
            u[0] += q.x * wu;
            u[1] += q.y * wu;
            u[2] += q.z * wu;
            v[0] += q.x * wv;
            v[1] += q.y * wv;
            v[2] += q.z * wv;
        }
    point.Set(o[0], o[1], o[2]);
    ds.Set(u[0], u[1], u[2]);
    dt.Set(v[0], v[1], v[2]);
}

// The outward normal from the tangents at (s, t): profile tangent x contour
// tangent. Where one tangent vanishes (a corner of the patch collapses) it is
// taken a little inside.
Vector3 NormalOf(const Vector3 p[16], float s, float t, const Vector3& ds, const Vector3& dt) {
    Vector3 n;
    dt.Cross(ds, n);
    if (n.LengthSquared() == 0.0f) {
        Vector3 point, ds2, dt2;
        Evaluate(p, s + (s < 0.5f ? 1e-3f : -1e-3f), t + (t < 0.5f ? 1e-3f : -1e-3f), point, ds2,
                 dt2);
        dt2.Cross(ds2, n);
    }
    if (n.LengthSquared() > 0.0f) n.Normalize();
    return n;
}

bool IsStraight(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
    cCubicBezier curve;
    curve.SetPoints(a, b, c, d);
    return curve.IsFlat() != 0;
}
} // namespace

void SidePatchGrid(const Vector3 p[16], int segmentsU, int segmentsV, bool full, int& gridU,
                   int& gridV) {
    gridU = segmentsU > 0 ? segmentsU : 1;
    gridV = segmentsV > 0 ? segmentsV : 1;
    if (full) return;
    bool rowsStraight = true, columnsStraight = true;
    for (int i = 0; i < 4; ++i) {
        rowsStraight =
            rowsStraight && IsStraight(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]);
        columnsStraight = columnsStraight && IsStraight(p[i], p[4 + i], p[8 + i], p[12 + i]);
    }
    if (rowsStraight) gridU = 1;
    if (columnsStraight) gridV = 1;
}

void TessellateSidePatch(const Vector3 p[16], const PatchPlacement& placement, int gridU, int gridV,
                         cMesh& mesh, int vertexBase, int faceBase) {
    cVertArray& v = *mesh.GetVertices();
    const bool normals = (v.GetFormat() & 8) != 0, uv = (v.GetFormat() & 0x10) != 0;
    int at = vertexBase;
    for (int j = 0; j <= gridV; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(gridV);
        for (int i = 0; i <= gridU; ++i, ++at) {
            const float s = static_cast<float>(i) / static_cast<float>(gridU);
            Vector3 point, ds, dt;
            Evaluate(p, s, t, point, ds, dt);
            v.SetPoint(at, point);
            if (normals) v.SetNormal(at, NormalOf(p, s, t, ds, dt));
            if (uv)
                v.SetUV(at, placement.uOffset + placement.uScale * s,
                        placement.vOffset + placement.vScale * t);
        }
    }
    // Each grid cell as two triangles wound so that their normal is the
    // outward one: (A, D, C) and (A, C, B) for the cell's corners A (i, j),
    // B (i + 1, j), C (i + 1, j + 1), D (i, j + 1).
    cFaceArray& f = *mesh.GetFaces();
    int face = faceBase;
    for (int j = 0; j < gridV; ++j)
        for (int i = 0; i < gridU; ++i) {
            const int a = vertexBase + j * (gridU + 1) + i, b = a + 1;
            const int d = a + gridU + 1, c = d + 1;
            const int corners[2][3] = {{a, d, c}, {a, c, b}};
            for (const auto& tri : corners) {
                for (int k = 0; k < 3; ++k)
                    f.SetValue(1 + k, face, static_cast<uint16_t>(tri[k]));
                ++face;
            }
        }
}
