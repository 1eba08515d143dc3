// The Bezier patch: construction, properties, the archive image, Update, the
// evaluation of the surface, its derivatives and its normal, and the
// wireframe of iso-parameter lines.
#include "geometry/cPatch.h"

#include <cstring>
#include <memory>

#include "core/Matrix4.h"
#include "core/cQLOException.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"

// Evaluates a Bezier patch from an owned array of control points and draws it as a net of lines.
// Properties and loading may change the counts and the array separately; Update brings them back
// into step and rebuilds the box. The evaluators and DrawWire ask CanEvaluate first, copy the
// points into a local grid and leave the mathematics to the PatchSurface functions. Calls that
// take a matrix transform the control points, not the resulting surface points, and also leave
// them in m_transformed.
IMPLEMENT_SERIAL(cPatch, cPart, 100)

namespace {

// Points can be read only when all three of these channels exist.
bool HasPositions(const cVertArray& points) {
    return points.GetChannel(0) && points.GetChannel(1) && points.GetChannel(2);
}

} // namespace

// Construction
cPatch::cPatch() {
    m_nKind = kPatchKind;
}

cPatch::cPatch(int rows, int columns) : cPart(1), m_nRows(rows), m_nColumns(columns) {
    m_nKind = kPatchKind;
    // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass the range check.
    const int64_t count = static_cast<int64_t>(rows) * columns;
    if (count < 0 || count > kMaxPatchArrayPoints) ThrowException();
    auto points = std::make_unique<cVertArray>(2, static_cast<int>(count));
    m_pControlPoints = points.release();
}

cPatch::~cPatch() {
    delete m_pControlPoints;
}

// Only the product of rows and columns is compared, not each count. The array may hold more points
// than needed, but not fewer, since ReadGrid reads kPatchPoints of them unchecked.
bool cPatch::CanEvaluate() const {
    return static_cast<int64_t>(m_nRows) * m_nColumns == kPatchPoints && m_pControlPoints &&
           HasPositions(*m_pControlPoints) && m_pControlPoints->GetCount() >= kPatchPoints;
}

// Grows a short array but does not shrink a longer one. Rows, columns and m_bbox are left alone,
// so the box follows only at the next Update.
void cPatch::SetControlPoints(const Vector3 (&points)[kPatchPoints]) {
    if (!m_pControlPoints || !HasPositions(*m_pControlPoints)) ThrowException();
    if (m_pControlPoints->GetCount() < kPatchPoints) m_pControlPoints->SetSize(kPatchPoints);
    for (int i = 0; i < kPatchPoints; ++i)
        m_pControlPoints->SetPoint(i, points[i]);
}

// Properties
int cPatch::SetProperty(int id, const void* data, int size) {
    // The property carries a pointer, which is vetted before the base class sees it. Null, another
    // class, the array already held or one without positions is refused, and the current array
    // stays.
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
    // Writing a new count here does not resize the array; Update does. Until then CanEvaluate
    // turns away an array that is too small.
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
    // Reached only after everything has been read, so a throw above keeps the old array. The range
    // of the counts is checked by Update.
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
    // Checked again because properties and loading can change the counts after construction, and
    // before the product is narrowed to int.
    const int64_t count = static_cast<int64_t>(m_nRows) * m_nColumns;
    if (count < 0 || count > kMaxPatchArrayPoints) ThrowException();
    const int n = static_cast<int>(count);
    if (!m_pControlPoints) m_pControlPoints = std::make_unique<cVertArray>(2, n).release();
    if (m_pControlPoints->GetCount() != n) m_pControlPoints->SetSize(n);
    if (m_transformed.GetCount() != n) m_transformed.SetSize(n);
    // A Bezier surface stays within the hull of its control points, so their box encloses it
    // without evaluating anything. Without positions the box stays empty.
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
    out = PatchSurfacePoint(grid, u, v);
}

// For an affine matrix, transforming the control points gives the same result as transforming the
// surface point. The points are also kept in m_transformed, which is why this method is not const.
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
    out = PatchSurfacePoint(grid, u, v);
}

void cPatch::DerivativeU(float u, float v, Vector3& out) const {
    out = Vector3();
    if (!CanEvaluate()) return;
    Vector3 p[kPatchPoints];
    ReadGrid(*m_pControlPoints, p);
    out = PatchSurfaceDerivativeU(p, u, v);
}

void cPatch::DerivativeV(float u, float v, Vector3& out) const {
    out = Vector3();
    if (!CanEvaluate()) return;
    Vector3 p[kPatchPoints];
    ReadGrid(*m_pControlPoints, p);
    out = PatchSurfaceDerivativeV(p, u, v);
}

void cPatch::Normal(float u, float v, Vector3& out) const {
    // The fallback is a unit vector along z, so the caller still gets a usable direction.
    if (!CanEvaluate()) {
        out.Set(0.0f, 0.0f, 1.0f);
        return;
    }
    Vector3 p[kPatchPoints];
    ReadGrid(*m_pControlPoints, p);
    out = PatchSurfaceNormal(p, u, v);
}

// Wireframe: lines of constant u, then of constant v, each drawn as line
// segments between grid points evaluated over the control points taken
// through the view matrix once. Parameters advance by repeated addition.
void cPatch::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4&) {
    // Segment counts below 1 are turned away because the steps below divide by them.
    if (!CanEvaluate() || m_nSegmentsU < 1 || m_nSegmentsV < 1) return;
    // One test of the box from the last Update decides for the whole net, since the surface cannot
    // leave that box.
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
        // The integer counter decides the end, not the parameter: 0.1f added ten times comes out
        // slightly above 1, and a test against 1 would lose the last line. With 4 lines the values
        // are 0, 0.25, 0.5, 0.75 and 1.
        for (int i = 0; i <= lines; ++i, fixed += lineStep) {
            float running = 0.0f;
            Vector3 previous = fixedIsU ? PatchSurfacePoint(grid, fixed, running)
                                        : PatchSurfacePoint(grid, running, fixed);
            for (int k = 1; k <= steps; ++k) {
                running += segmentStep;
                const Vector3 next = fixedIsU ? PatchSurfacePoint(grid, fixed, running)
                                              : PatchSurfacePoint(grid, running, fixed);
                line(previous, next);
                previous = next;
            }
        }
    };
    // With 4 segments in u and 8 in v this draws 5 lines of 8 segments, then 9 lines of 4, 76 in
    // all.
    family(m_nSegmentsU, m_nSegmentsV, true);
    family(m_nSegmentsV, m_nSegmentsU, false);
}
