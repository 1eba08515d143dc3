// The view operations the scene-graph passes use: the fixed projection, the
// pick settings, the segment list the drawing goes to and the shaper stack.
#include "scene/cFilmpack.h"

#include "core/cQLOException.h"
#include "scene/cShaper.h"

cFilmpack::cFilmpack() : cQLOobj(1) {}

cFilmpack::~cFilmpack() = default;

void* cFilmpack::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_VIEW_BOUNDS_FLAG:
        return &m_bBounds;
    case PROPERTY_VIEW_HIT_MODE:
        return &m_nHitMode;
    case PROPERTY_VIEW_PICK_TOLERANCE:
        return &m_fPickTolerance;
    default:
        return nullptr;
    }
}

// Projection
void cFilmpack::SetProjection(float sx, float sy, float cx, float cy) {
    m_fScaleX = sx;
    m_fScaleY = sy;
    m_fCentreX = cx;
    m_fCentreY = cy;
}

void cFilmpack::ProjectPoint(const Vector3& p, Vector3& out) const {
    out.Set(m_fScaleX * p.x / p.z + m_fCentreX, m_fScaleY * p.y / p.z + m_fCentreY, 0.0f);
}

// Pens: no pass has a device context yet, so nothing is selected.
HGDIOBJ cFilmpack::SelectMaterialPen(int32_t) {
    return 0;
}

HGDIOBJ cFilmpack::SelectOwnPen() {
    return 0;
}

void cFilmpack::RestorePen(HGDIOBJ) {}

// Drawing
void cFilmpack::DrawLine(const Vector3& p0, const Vector3& p1) {
    m_segments.push_back({p0, p1});
}

void cFilmpack::DrawBox(const BoundingBox& box, const Matrix4* matrix) {
    Vector3 c[8];
    box.GetCorners(c);
    if (matrix)
        for (Vector3& v : c) {
            Vector3 t;
            matrix->TransformPoint(v, t);
            v = t;
        }
    constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                   {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};
    for (const auto& e : kEdges)
        DrawLine(c[e[0]], c[e[1]]);
}

void cFilmpack::DrawBoxCulled(const BoundingBox& box, const Matrix4& matrix,
                              const Matrix4& normals) {
    Vector3 v[8];
    box.GetCorners(v);
    for (Vector3& p : v) {
        Vector3 t;
        matrix.TransformPoint(p, t);
        p = t;
    }
    auto front = [&](const Vector3& axis, int corner) {
        Vector3 n;
        normals.TransformDirection(axis, n);
        return n.Dot(v[corner]) < 0.0f;
    };
    const bool zMin = front(Vector3(0.0f, 0.0f, -1.0f), 0);
    const bool zMax = front(Vector3(0.0f, 0.0f, 1.0f), 1);
    const bool xMin = front(Vector3(-1.0f, 0.0f, 0.0f), 0);
    const bool xMax = front(Vector3(1.0f, 0.0f, 0.0f), 4);
    const bool yMin = front(Vector3(0.0f, -1.0f, 0.0f), 0);
    const bool yMax = front(Vector3(0.0f, 1.0f, 0.0f), 2);
    auto line = [&](int a, int b) { DrawLine(v[a], v[b]); };
    if (zMin) {
        line(0, 4), line(4, 6), line(6, 2), line(2, 0);
    } else if (zMax) {
        line(1, 5), line(5, 7), line(7, 3), line(3, 1);
    }
    if (xMin) {
        line(0, 1);
        if (!zMax) line(1, 3);
        line(3, 2);
        if (!zMin) line(2, 0);
    } else if (xMax) {
        line(4, 5);
        if (!zMax) line(5, 7);
        line(7, 6);
        if (!zMin) line(6, 4);
    }
    if (yMin) {
        if (!zMin) line(0, 4);
        if (!xMax) line(4, 5);
        if (!zMax) line(5, 1);
        if (!xMin) line(1, 0);
    } else if (yMax) {
        if (!zMin) line(2, 6);
        if (!xMax) line(6, 7);
        if (!zMax) line(7, 3);
        if (!xMin) line(3, 2);
    }
}

// Shaper stack
cShaper* cFilmpack::PushShaper() {
    if (m_shapers.empty()) {
        std::vector<std::unique_ptr<cShaper>> made;
        made.reserve(kShaperStackDepth);
        for (int i = 0; i < kShaperStackDepth; ++i)
            made.push_back(std::make_unique<cShaper>(1));
        m_shapers.swap(made);
        m_nShaperDepth = 0;
    }
    // Each lattice below an active one pushes another: a subtree deeper than
    // the stack is refused rather than handed a lattice that is in use.
    if (m_nShaperDepth >= kShaperStackDepth) ThrowException();
    return m_shapers[m_nShaperDepth++].get();
}

cShaper* cFilmpack::GetTopShaper() const {
    return m_nShaperDepth > 0 ? m_shapers[m_nShaperDepth - 1].get() : nullptr;
}

cShaper* cFilmpack::PopShaper() {
    if (m_nShaperDepth <= 0) return nullptr;
    return m_shapers[--m_nShaperDepth].get();
}

void cFilmpack::ClearShapers() {
    m_shapers.clear();
    m_nShaperDepth = 0;
}
