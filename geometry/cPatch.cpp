// The Bezier patch: construction, properties, the archive image, Update, the
// evaluation of the surface, its derivatives and its normal, and the
// wireframe of iso-parameter lines.
#include "geometry/cPatch.h"

#include <cstring>
#include <memory>

#include "core/Matrix4.h"
#include "core/cQLOException.h"
#include "scene/cFilmpack.h"

IMPLEMENT_SERIAL(cPatch, cPart, 100)

namespace {

// The cubic Bernstein weight of index i at t; 1 - t is rounded to float first.
float Cubic(int i, float t) {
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

// The quadratic Bernstein weight of index i at t.
float Quadratic(int i, float t) {
    const float s = 1.0f - t;
    switch (i) {
    case 0:
        return s * s;
    case 1:
        return 2.0f * t * s;
    case 2:
        return t * t;
    default:
        return 0.0f;
    }
}

bool HasPositions(const cVertArray& points) {
    return points.GetChannel(0) && points.GetChannel(1) && points.GetChannel(2);
}

// Sum over rows r and columns c of Bc(u) Br(v) P[r][c], row by row.
Vector3 SumSurface(const Vector3 (&p)[kPatchPoints], float u, float v) {
    Vector3 sum;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sum += p[4 * r + c] * (Cubic(c, u) * Cubic(r, v));
    return sum;
}

} // namespace

// Construction
cPatch::cPatch() {
    m_nKind = kPatchKind;
}

cPatch::cPatch(int rows, int columns) : cPart(1), m_nRows(rows), m_nColumns(columns) {
    m_nKind = kPatchKind;
    const int64_t count = static_cast<int64_t>(rows) * columns;
    if (count < 0 || count > kMaxPatchArrayPoints) ThrowException();
    auto points = std::make_unique<cVertArray>(2, static_cast<int>(count));
    m_pControlPoints = points.release();
}

cPatch::~cPatch() {
    delete m_pControlPoints;
}

bool cPatch::CanEvaluate() const {
    return static_cast<int64_t>(m_nRows) * m_nColumns == kPatchPoints && m_pControlPoints &&
           HasPositions(*m_pControlPoints) && m_pControlPoints->GetCount() >= kPatchPoints;
}

void cPatch::SetControlPoints(const Vector3 (&points)[kPatchPoints]) {
    if (!m_pControlPoints || !HasPositions(*m_pControlPoints)) ThrowException();
    if (m_pControlPoints->GetCount() < kPatchPoints) m_pControlPoints->SetSize(kPatchPoints);
    for (int i = 0; i < kPatchPoints; ++i)
        m_pControlPoints->SetPoint(i, points[i]);
}

// Properties
int cPatch::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_PATCH_CONTROL_POINTS && size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        if (!object || !object->IsKindOf(RUNTIME_CLASS(cVertArray)) || object == m_pControlPoints ||
            !HasPositions(*static_cast<cVertArray*>(object)))
            return kPropertyUnknown;
    }
    return cPart::SetProperty(id, data, size);
}

void* cPatch::GetPropertyAddress(int id, int size) {
    if (void* field = cPart::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_PATCH_ROWS:
        return size == 4 ? &m_nRows : nullptr;
    case PROPERTY_PATCH_COLUMNS:
        return size == 4 ? &m_nColumns : nullptr;
    case PROPERTY_PATCH_SEGMENTS_U:
        return size == 4 ? &m_nSegmentsU : nullptr;
    case PROPERTY_PATCH_SEGMENTS_V:
        return size == 4 ? &m_nSegmentsV : nullptr;
    case PROPERTY_PATCH_CONTROL_POINTS:
        return size == static_cast<int>(sizeof(void*)) ? static_cast<void*>(&m_pControlPoints)
                                                       : nullptr;
    default:
        return nullptr;
    }
}

// Archive image
void cPatch::Serialize(CArchive& ar) {
    cPart::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kPatchVersion << m_nRows << m_nColumns << m_nSegmentsU << m_nSegmentsV << m_texOffsetU
           << m_texScaleU << m_texOffsetV << m_texScaleV;
        ar.WriteObject(m_pControlPoints);
        return;
    }
    int32_t version = 0, rows = 0, columns = 0, segmentsU = 0, segmentsV = 0;
    float offsetU = 0, scaleU = 0, offsetV = 0, scaleV = 0;
    ar >> version >> rows >> columns >> segmentsU >> segmentsV >> offsetU >> scaleU >> offsetV >>
        scaleV;
    std::unique_ptr<cVertArray> points(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    delete m_pControlPoints;
    m_pControlPoints = points.release();
    m_nRows = rows;
    m_nColumns = columns;
    m_nSegmentsU = segmentsU;
    m_nSegmentsV = segmentsV;
    m_texOffsetU = offsetU;
    m_texScaleU = scaleU;
    m_texOffsetV = offsetV;
    m_texScaleV = scaleV;
}

// Update
void cPatch::Update() {
    const int64_t count = static_cast<int64_t>(m_nRows) * m_nColumns;
    if (count < 0 || count > kMaxPatchArrayPoints) ThrowException();
    const int n = static_cast<int>(count);
    if (!m_pControlPoints) m_pControlPoints = std::make_unique<cVertArray>(2, n).release();
    if (m_pControlPoints->GetCount() != n) m_pControlPoints->SetSize(n);
    if (m_transformed.GetCount() != n) m_transformed.SetSize(n);
    m_bbox.SetEmpty();
    if (HasPositions(*m_pControlPoints))
        for (int i = 0; i < n; ++i) {
            Vector3 p;
            m_pControlPoints->GetPoint(i, p);
            m_bbox.ExtendByPoint(p);
        }
    cPart::Update();
}

// Evaluation
void cPatch::ReadGrid(const cVertArray& points, Vector3 (&grid)[kPatchPoints]) const {
    for (int i = 0; i < kPatchPoints; ++i)
        points.GetPoint(i, grid[i]);
}

void cPatch::Evaluate(float u, float v, Vector3& out) const {
    out = Vector3();
    if (!CanEvaluate()) return;
    Vector3 grid[kPatchPoints];
    ReadGrid(*m_pControlPoints, grid);
    out = SumSurface(grid, u, v);
}

void cPatch::EvaluateTransformed(float u, float v, const Matrix4* matrix, Vector3& out) {
    if (!matrix) {
        Evaluate(u, v, out);
        return;
    }
    out = Vector3();
    if (!CanEvaluate()) return;
    if (m_transformed.GetCount() < kPatchPoints) m_transformed.SetSize(kPatchPoints);
    Vector3 grid[kPatchPoints];
    for (int i = 0; i < kPatchPoints; ++i) {
        Vector3 p;
        m_pControlPoints->GetPoint(i, p);
        matrix->TransformPoint(p, grid[i]);
        m_transformed.SetPoint(i, grid[i]);
    }
    out = SumSurface(grid, u, v);
}

void cPatch::DerivativeU(float u, float v, Vector3& out) const {
    out = Vector3();
    if (!CanEvaluate()) return;
    Vector3 p[kPatchPoints];
    ReadGrid(*m_pControlPoints, p);
    for (int r = 0; r < 4; ++r) {
        Vector3 along;
        for (int c = 0; c < 3; ++c)
            along += (p[4 * r + c + 1] - p[4 * r + c]) * Quadratic(c, u);
        out += along * Cubic(r, v);
    }
    out *= 3.0f;
}

void cPatch::DerivativeV(float u, float v, Vector3& out) const {
    out = Vector3();
    if (!CanEvaluate()) return;
    Vector3 p[kPatchPoints];
    ReadGrid(*m_pControlPoints, p);
    for (int c = 0; c < 4; ++c) {
        Vector3 along;
        for (int r = 0; r < 3; ++r)
            along += (p[4 * (r + 1) + c] - p[4 * r + c]) * Quadratic(r, v);
        out += along * Cubic(c, u);
    }
    out *= 3.0f;
}

void cPatch::Normal(float u, float v, Vector3& out) const {
    Vector3 du, dv;
    DerivativeU(u, v, du);
    DerivativeV(u, v, dv);
    dv.Cross(du, out);
    if (out.LengthSquared() == 0.0f) {
        out.Set(0.0f, 0.0f, 1.0f);
        return;
    }
    out.Normalize();
}

// Wireframe: lines of constant u, then of constant v, each drawn as line
// segments between grid points evaluated over the control points taken
// through the view matrix once. Parameters advance by repeated addition.
void cPatch::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4&) {
    if (!CanEvaluate() || m_nSegmentsU < 1 || m_nSegmentsV < 1) return;
    const bool inside = view->IsBoxInside(m_bbox, matrix) != 0;
    Vector3 grid[kPatchPoints];
    if (m_transformed.GetCount() < kPatchPoints) m_transformed.SetSize(kPatchPoints);
    for (int i = 0; i < kPatchPoints; ++i) {
        Vector3 p;
        m_pControlPoints->GetPoint(i, p);
        matrix.TransformPoint(p, grid[i]);
        m_transformed.SetPoint(i, grid[i]);
    }
    auto line = [&](const Vector3& a, const Vector3& b) {
        if (inside)
            view->DrawLineDirect(a, b);
        else
            view->DrawLine(a, b);
    };
    // One family of lines: the fixed parameter over `lines` + 1 values, each
    // line of `steps` segments; `point` maps (fixed, running) to (u, v).
    auto family = [&](int lines, int steps, bool fixedIsU) {
        const float lineStep = 1.0f / static_cast<float>(lines);
        const float segmentStep = 1.0f / static_cast<float>(steps);
        float fixed = 0.0f;
        for (int i = 0; i <= lines; ++i, fixed += lineStep) {
            float running = 0.0f;
            Vector3 previous =
                fixedIsU ? SumSurface(grid, fixed, running) : SumSurface(grid, running, fixed);
            for (int k = 1; k <= steps; ++k) {
                running += segmentStep;
                const Vector3 next =
                    fixedIsU ? SumSurface(grid, fixed, running) : SumSurface(grid, running, fixed);
                line(previous, next);
                previous = next;
            }
        }
    };
    family(m_nSegmentsU, m_nSegmentsV, true);
    family(m_nSegmentsV, m_nSegmentsU, false);
}
