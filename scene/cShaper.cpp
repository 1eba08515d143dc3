// The lattice deformer: Bernstein evaluation, deformation of points, arrays,
// lattices and boxes, drawing and picking through a view, archive image.
#include "scene/cShaper.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "platform/classlib/CArchive.h"
#include "scene/BoxPick.h"
#include "scene/cFilmpack.h"

// Bends geometry with a 4 x 4 x 4 grid of control points. A point is first expressed as fractions
// of a reference box, then Evaluate blends the 64 deformed points with cubic Bernstein weights to
// find where it goes. Control point (i, j, k) along x, y and z sits at index 16 * i + 4 * j + k,
// and the tables and loops depend on that order. The rest lattice is a unit cube; while m_bValid
// is zero, ComputeDeformedBox rebuilds the deformed lattice from it. Culled drawing and picking
// take the deformed points as view coordinates with the eye at the origin.
IMPLEMENT_SERIAL(cShaper, cQLOobj, 100)

namespace {
constexpr int kXYZ = 2; // the x, y and z channels

bool IsLattice(const cVertArray* array) {
    // One of the two format bits is enough, and more than 64 points are accepted; Evaluate reads
    // just the first 64. Null fails as well, so Serialize needs no separate test.
    return array && (array->GetFormat() & 6) && array->GetCount() >= kLatticePoints;
}

// The two in-face points and the face's border curves, for the culled drawing.
struct LatticeFace {
    int a, b, c;
    // On the rest cube both orders give a normal pointing out of the box. The first face has A (1,
    // 1, 0), B (2, 1, 0) and C (1, 2, 0) in grid steps, and (C - A) x (B - A) is (0, 0, -1). A
    // matrix that mirrors one axis turns these normals inward.
    bool cab; // n = (C - A) x (B - A); otherwise (B - A) x (C - A)
    int curves[4][4];
};
// The sides in order: low z, high z, low x, high x, high y, low y. Neighbouring faces both list
// the border they share, so it is drawn twice when both are shown.
constexpr LatticeFace kFaces[6] = {
    {20, 36, 24, true, {{0, 16, 32, 48}, {48, 52, 56, 60}, {60, 44, 28, 12}, {12, 8, 4, 0}}},
    {23, 39, 27, false, {{3, 19, 35, 51}, {51, 55, 59, 63}, {63, 47, 31, 15}, {15, 11, 7, 3}}},
    {5, 6, 9, false, {{0, 1, 2, 3}, {3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}}},
    {53, 54, 57, true, {{48, 49, 50, 51}, {51, 55, 59, 63}, {63, 62, 61, 60}, {60, 56, 52, 48}}},
    {29, 30, 45, false, {{12, 28, 44, 60}, {60, 61, 62, 63}, {63, 47, 31, 15}, {15, 14, 13, 12}}},
    {17, 18, 33, true, {{0, 16, 32, 48}, {48, 49, 50, 51}, {51, 35, 19, 3}, {3, 2, 1, 0}}},
};

// (p - lo) / (hi - lo), or 0 for an axis without extent (or a NaN extent).
float Normalised(float p, float lo, float hi) {
    const float extent = hi - lo;
    if (!(extent != 0.0f)) return 0.0f;
    // The result is not clamped. Between 2 and 6, a p of 5 gives 0.75 and a p of 8 gives 1.5, and
    // the cubic then extrapolates beyond the lattice.
    return (p - lo) / extent;
}
} // namespace

// The first row runs round the low z side, the second round the high z side, and the third holds
// the four edges along z that join them.
const int kLatticeEdges[12][4] = {
    {0, 16, 32, 48}, {48, 52, 56, 60}, {60, 44, 28, 12}, {12, 8, 4, 0},
    {3, 19, 35, 51}, {51, 55, 59, 63}, {63, 47, 31, 15}, {15, 11, 7, 3},
    {0, 1, 2, 3},    {48, 49, 50, 51}, {60, 61, 62, 63}, {12, 13, 14, 15},
};

// The four weights add up to 1 for any t; at 0.5 they are 0.125, 0.375, 0.375 and 0.125. At t = 0
// only weight 0 is left and at t = 1 only weight 3, so the corners of the deformed shape lie
// exactly on the corner control points.
float BernsteinWeight(int i, float t) {
    const float s = 1.0f - t;
    switch (i) {
    case 0:
        return s * s * s;
    case 1:
        return 3.0f * t * s * s;
    case 2:
        return 3.0f * t * t * s;
    case 3:
        return t * t * t;
    default:
        return 0.0f;
    }
}

// Construction
cShaper::cShaper() : cQLOobj(0) {
    // No lattice is allocated here. Serialize brings both, and methods that read control points
    // must wait until then.
    m_nKind = kShaperKind;
}

cShaper::cShaper(int create) : cQLOobj(create) {
    m_nKind = kShaperKind;
    if (!create) return;
    // Both arrays are allocated before either member is set, so a failure in the second allocation
    // frees the first.
    auto rest = std::make_unique<cVertArray>(kXYZ, kLatticePoints);
    auto deformed = std::make_unique<cVertArray>(kXYZ, kLatticePoints);
    m_pRest = rest.release();
    m_pDeformed = deformed.release();
    InitRestLattice();
}

cShaper::~cShaper() {
    delete m_pRest;
    delete m_pDeformed;
}

void cShaper::InitRestLattice() {
    // Steps of a third run from 0 to about 1 on each axis. Index 27 is i = 1, j = 2, k = 3 and
    // becomes (1/3, 2/3, 1).
    float x = 0.0f;
    for (int i = 0; i < 4; ++i, x += 1.0f / 3.0f) {
        float y = 0.0f;
        for (int j = 0; j < 4; ++j, y += 1.0f / 3.0f) {
            float z = 0.0f;
            for (int k = 0; k < 4; ++k, z += 1.0f / 3.0f)
                m_pRest->SetPoint(16 * i + 4 * j + k, Vector3(x, y, z));
        }
    }
    m_axis[0].Set(1.0f, 0.0f, 0.0f);
    m_axis[1].Set(0.0f, 1.0f, 0.0f);
    m_axis[2].Set(0.0f, 0.0f, 1.0f);
    // Only the rest points are filled so far. Zero marks the deformed ones as not yet built.
    m_bValid = 0;
}

void* cShaper::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_SHAPER_REST:
        return size == static_cast<int>(sizeof m_pRest) ? &m_pRest : nullptr;
    case PROPERTY_SHAPER_DEFORMED:
        return size == static_cast<int>(sizeof m_pDeformed) ? &m_pDeformed : nullptr;
    case PROPERTY_SHAPER_AXIS_X:
    case PROPERTY_SHAPER_AXIS_Y:
    case PROPERTY_SHAPER_AXIS_Z:
        // The index is the distance from the x id, so the three axis ids must stay consecutive.
        return size == 12 ? &m_axis[id - PROPERTY_SHAPER_AXIS_X] : nullptr;
    case PROPERTY_SHAPER_VALID:
        return size == 4 ? &m_bValid : nullptr;
    case PROPERTY_SHAPER_SETTINGS:
        return size == static_cast<int>(sizeof m_settings) ? m_settings : nullptr;
    default:
        return nullptr;
    }
}

// Archive image. The version is not checked; both lattices must be vertex
// arrays of 64 points with x, y and z, since every evaluation reads them.
void cShaper::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kShaperVersion;
        // The deformed lattice is stored ahead of the rest lattice, and loading depends on that
        // order.
        ar.WriteObject(m_pDeformed);
        ar.WriteObject(m_pRest);
        for (const Vector3& axis : m_axis)
            ar << axis;
        ar << m_bValid;
        for (int32_t word : m_settings)
            ar << word;
        return;
    }
    int32_t version = 0;
    ar >> version;
    std::unique_ptr<cVertArray> deformed(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    std::unique_ptr<cVertArray> rest(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    if (!IsLattice(deformed.get()) || !IsLattice(rest.get()))
        CArchiveException::Throw(CArchiveException::badClass);
    // The remaining values also go into locals first. The old lattices are deleted only after the
    // last read, so a truncated archive does not cost the shaper its present ones.
    Vector3 axis[3];
    for (Vector3& a : axis)
        ar >> a;
    int32_t valid = 0;
    int32_t settings[kShaperSettingsWords];
    ar >> valid;
    for (int32_t& word : settings)
        ar >> word;
    delete m_pRest;
    delete m_pDeformed;
    m_pRest = rest.release();
    m_pDeformed = deformed.release();
    std::copy(axis, axis + 3, m_axis);
    m_bValid = valid;
    std::memcpy(m_settings, settings, sizeof m_settings);
}

CArchive& operator>>(CArchive& ar, cShaper*& shaper) {
    shaper = static_cast<cShaper*>(ar.ReadObject(RUNTIME_CLASS(cShaper)));
    return ar;
}

// Deformation
void cShaper::GetDeformedPoint(int index, Vector3& out) const {
    m_pDeformed->GetPoint(index, out);
}

void cShaper::SetDeformedPoint(int index, const Vector3& p) {
    m_pDeformed->SetPoint(index, p);
}

void cShaper::Evaluate(float s, float t, float u, Vector3& out) const {
    // The weights depend on one axis each, so 12 values serve all 64 products. At (0, 0, 0) the
    // result is control point 0; at the centre each corner counts 1/512 and each of the eight
    // inner points 27/512.
    float bs[4], bt[4], bu[4];
    for (int i = 0; i < 4; ++i) {
        bs[i] = BernsteinWeight(i, s);
        bt[i] = BernsteinWeight(i, t);
        bu[i] = BernsteinWeight(i, u);
    }
    // The blend relies on a new Vector3 starting at zero.
    Vector3 sum;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                Vector3 p;
                m_pDeformed->GetPoint(16 * i + 4 * j + k, p);
                sum += p * (bs[i] * bt[j] * bu[k]);
            }
    out = sum;
}

void cShaper::DeformPoint(const Vector3& point, const BoundingBox& box, Vector3& out) const {
    // An axis without extent gets the fraction 0, so for content flat in z only the control points
    // with k = 0 have any effect.
    Evaluate(Normalised(point.x, box.min.x, box.max.x), Normalised(point.y, box.min.y, box.max.y),
             Normalised(point.z, box.min.z, box.max.z), out);
}

void cShaper::DeformPointInPlace(Vector3& point, const BoundingBox& box) const {
    Vector3 out;
    DeformPoint(point, box, out);
    point = out;
}

void cShaper::DeformArray(cVertArray* vertices, const BoundingBox& box) const {
    // The box must be the one the vertices had before bending, and it stays fixed for the whole
    // loop, so that each point is measured against the same reference.
    const int count = vertices->GetCount();
    for (int n = 0; n < count; ++n) {
        Vector3 p;
        vertices->GetPoint(n, p);
        DeformPointInPlace(p, box);
        vertices->SetPoint(n, p);
    }
}

void cShaper::DeformLattice(cShaper* other, const BoundingBox& box) const {
    // Only the control points of the other lattice are bent. What it encloses follows
    // approximately, because a blend of bent points is not the same as a bent blend.
    DeformArray(other->m_pDeformed, box);
}

void cShaper::TransformLatticeInto(const Matrix4& matrix, cShaper* other) const {
    // Moving the control points is enough for an affine matrix: the weights add up to 1, so
    // evaluated points move by exactly the same matrix.
    for (int n = 0; n < kLatticePoints; ++n) {
        Vector3 p, q;
        m_pDeformed->GetPoint(n, p);
        matrix.TransformPoint(p, q);
        other->m_pDeformed->SetPoint(n, q);
    }
}

void cShaper::CopyLattice(const cShaper* other) {
    // Copies the deformed points alone; the rest lattice, the axes and m_bValid keep their values.
    // If the flag is zero, the next ComputeDeformedBox writes over the copy.
    for (int n = 0; n < kLatticePoints; ++n) {
        Vector3 p;
        other->m_pDeformed->GetPoint(n, p);
        m_pDeformed->SetPoint(n, p);
    }
}

void cShaper::SetFromBox(const Matrix4& matrix, const BoundingBox& box) {
    // Marks the lattice as set, so that ComputeDeformedBox keeps these points and does not rebuild
    // them.
    m_bValid = 1;
    // Thirds of the box give evenly spaced points, for x from 0 to 6 at 0, 2, 4 and 6. With even
    // spacing the cubic blend is linear, so the lattice applies the matrix and no bend until a
    // point is moved.
    const Vector3 step((box.max.x - box.min.x) / 3.0f, (box.max.y - box.min.y) / 3.0f,
                       (box.max.z - box.min.z) / 3.0f);
    float x = box.min.x;
    for (int i = 0; i < 4; ++i, x += step.x) {
        float y = box.min.y;
        for (int j = 0; j < 4; ++j, y += step.y) {
            float z = box.min.z;
            for (int k = 0; k < 4; ++k, z += step.z) {
                Vector3 q;
                matrix.TransformPoint(Vector3(x, y, z), q);
                m_pDeformed->SetPoint(16 * i + 4 * j + k, q);
            }
        }
    }
}

void cShaper::RebuildLattice(const BoundingBox& box) {
    const Vector3 extent = box.max - box.min;
    const Vector3 &X = m_axis[0], &Y = m_axis[1], &Z = m_axis[2];
    for (int n = 0; n < kLatticePoints; ++n) {
        Vector3 r;
        m_pRest->GetPoint(n, r);
        // Each dot product is the rest point's share along an axis, scaled by the box. With the
        // default axes, a box from (1, 1, 1) to (4, 4, 4) takes the rest point (1/3, 2/3, 1) to
        // (2, 3, 4).
        const Vector3 p = box.min + X * (r.Dot(X) * extent.x) + Y * (r.Dot(Y) * extent.y) +
                          Z * (r.Dot(Z) * extent.z);
        m_pDeformed->SetPoint(n, p);
    }
}

void cShaper::ComputeDeformedBox(const BoundingBox& reference, BoundingBox& out) {
    // The reference box matters only while the flag is zero. Rebuilding leaves the flag alone, so
    // the next call fits the lattice to its own reference again.
    if (!m_bValid) RebuildLattice(reference);
    BoundingBox result;
    result.SetEmpty();
    // Five steps per axis make 125 samples, both ends included. The box encloses these samples and
    // is therefore an estimate of the full extent.
    constexpr float kSamples[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float a : kSamples)
        for (float b : kSamples)
            for (float c : kSamples) {
                Vector3 p;
                Evaluate(a, b, c, p);
                result.ExtendByPoint(p);
            }
    out = result;
}

void cShaper::DeformBox(BoundingBox& box) {
    const BoundingBox reference = box;
    ComputeDeformedBox(reference, box);
}

// Drawing and picking
void cShaper::DrawCurve(cFilmpack* view, const int (&points)[4]) const {
    Vector3 p[4];
    for (int n = 0; n < 4; ++n)
        m_pDeformed->GetPoint(points[n], p[n]);
    // Joins the four control points with three straight lines. This is the control polygon, not
    // the cubic curve itself.
    for (int n = 0; n < 3; ++n)
        view->DrawLine(p[n], p[n + 1]);
}

void cShaper::DrawLattice(cFilmpack* view, const BoundingBox&, const BoundingBox&) const {
    // Only the outer edges are drawn, although HitTestSegments also reacts to the grid lines
    // inside and on the faces.
    for (const auto& edge : kLatticeEdges)
        DrawCurve(view, edge);
}

void cShaper::DrawLatticeCulled(cFilmpack* view, const BoundingBox&, const BoundingBox&) const {
    for (const LatticeFace& face : kFaces) {
        Vector3 a, b, c, n;
        m_pDeformed->GetPoint(face.a, a);
        m_pDeformed->GetPoint(face.b, b);
        m_pDeformed->GetPoint(face.c, c);
        if (face.cab)
            (c - a).Cross(b - a, n);
        else
            (b - a).Cross(c - a, n);
        // With the eye at the origin, A is also the direction of sight towards the face. The sign
        // of the product decides whether the face is drawn, and one seen exactly edge-on gives 0
        // and is left out.
        if (n.Dot(a) > 0.0f)
            for (const auto& curve : face.curves)
                DrawCurve(view, curve);
    }
}

int cShaper::HitTestSegments(cFilmpack* view, const Vector3& pick) const {
    const float tolerance = view->GetPickTolerance();
    const float nearDistance = view->GetNearDistance();
    Vector3 p[kLatticePoints];
    for (int n = 0; n < kLatticePoints; ++n)
        m_pDeformed->GetPoint(n, p[n]);
    // Segments are cut at the near plane first: nothing behind the eye is projected.
    auto near = [&](int a, int b) {
        // Works on copies, because clipping moves the ends and each control point belongs to
        // several segments.
        Vector3 u = p[a], v = p[b], su, sv;
        if (!ClipAtNear(nearDistance, u, v)) return false;
        view->ProjectPoint(u, su);
        view->ProjectPoint(v, sv);
        return pick.IsNearSegment2D(su, sv, tolerance) != 0;
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                // The neighbours in x, y and z lie 16, 4 and 1 further on: from 21, which is (1,
                // 1, 1), they are 37, 25 and 22. The tests against 3 stop a step from running past
                // index 63 or joining the end of one row to the start of the next.
                const int c = 16 * i + 4 * j + k;
                if (i < 3 && near(c, c + 16)) return 1;
                if (j < 3 && near(c, c + 4)) return 1;
                if (k < 3 && near(c, c + 1)) return 1;
            }
    return 0;
}

int cShaper::HitTestRect(cFilmpack* view, const Vector3& pick) const {
    const float nearDistance = view->GetNearDistance();
    Vector3 p[kLatticePoints];
    BoundingBox hull;
    hull.SetEmpty();
    for (int n = 0; n < kLatticePoints; ++n) {
        m_pDeformed->GetPoint(n, p[n]);
        hull.ExtendByPoint(p[n]);
    }
    // The deformed content lies within its control points: a lattice whose
    // points surround the eye holds it, and is hit wherever the pick is.
    if (hull.min.x <= 0.0f && hull.max.x >= 0.0f && hull.min.y <= 0.0f && hull.max.y >= 0.0f &&
        hull.min.z <= 0.0f && hull.max.z >= 0.0f)
        return 1;
    BoundingBox extent;
    extent.SetEmpty();
    auto extend = [&](Vector3 u, Vector3 v) {
        if (!ClipAtNear(nearDistance, u, v)) return;
        for (const Vector3* q : {&u, &v}) {
            Vector3 s;
            view->ProjectPoint(*q, s);
            // Depth is dropped, as the rectangle is compared with the pick in x and y alone.
            s.z = 0.0f;
            extent.ExtendByPoint(s);
        }
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                const int c = 16 * i + 4 * j + k;
                if (i < 3) extend(p[c], p[c + 16]);
                if (j < 3) extend(p[c], p[c + 4]);
                if (k < 3) extend(p[c], p[c + 1]);
            }
    // Stays empty when the near plane cuts away all segments, and nothing can then be hit.
    if (extent.IsEmpty()) return 0;
    // The whole rectangle counts, borders included and without a tolerance, so a pick between the
    // grid lines is a hit here even where HitTestSegments finds none.
    return pick.x >= extent.min.x && pick.x <= extent.max.x && pick.y >= extent.min.y &&
                   pick.y <= extent.max.y
               ? 1
               : 0;
}
