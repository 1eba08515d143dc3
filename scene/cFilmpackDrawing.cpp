// The drawing interface of a view: projection from the camera, out-codes and
// clipping against the view volume, pens, lines, outlines, polylines and
// boxes into the pass's device context, and the shaper stack.
#include <cmath>
#include <new>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CDC.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cMaterial.h"
#include "scene/cShaper.h"

namespace {
// Turns points into wireframe lines on the pass's device context. SetupProjection builds the
// matrix that brings world points into a space where the side planes are x = ±z and y = ±z.
// ClipLine trims segments there, and ToScreen divides by z and applies the screen scale and
// centre. Single edges and boxes are drawn at once, while outlines and polylines collect in the
// batch, which the pen functions flush before they change pens. Scale, centre, near and far
// distances are shared state that must be set before anything is clipped or projected.
constexpr float kDegreesToRadians = 0.017453292519943278f;
// Bounds the cuts ClipLine makes, so rounding that keeps leaving an end just outside a plane
// cannot loop forever.
constexpr int kMaximumClipSteps = 9;

bool Finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}
} // namespace

// Projection
void cFilmpack::SetupProjection(Matrix4& view, Matrix4& normals) {
    // Without a camera, or with a view that would divide by zero, there is
    // no projection to set up.
    if (!m_pCamera || m_fAspectY == 0.0f) ThrowException();
    const float fov = m_pCamera->GetFieldOfView();
    if (fov == 0.0f) ThrowException();
    // The cotangent of half the opening angle stretches the view so that its edge falls on x = z.
    // For 53.13 degrees the half angle's tangent is 0.5 and e is 2, so a point at x = z / 2 lands
    // on the plane.
    const float e = 1.0f / std::tan(fov * 0.5f * kDegreesToRadians);
    const float r = m_fAspectX / m_fAspectY;
    float kx = e, ky = e;
    // The opening angle applies to the shorter side, and the longer side sees more. With an aspect
    // of 4:3, kx is 1.5 and ky stays 2; with 1:2, kx stays 2 and ky is 1.
    if (r > 1.0f)
        kx = e / r;
    else
        ky = e * r;
    Matrix4 scale, camera;
    scale.SetScale(kx, ky, 1.0f);
    m_pCamera->GetViewMatrix(camera);
    scale.Multiply(camera, view);
    // Normals need the inverse transpose, because the unequal x and y scale would tilt them off
    // their faces if they went through the view matrix itself.
    view.Invert(normals);
    normals.Transpose();
    const float width = static_cast<float>(static_cast<uint32_t>(m_nWidth));
    const float height = static_cast<float>(static_cast<uint32_t>(m_nHeight));
    m_fScaleX = width * 0.5f;
    m_fScaleY = height * 0.5f;
    // Half the size plus the crop's corner maps x / z from -1..1 onto the crop. Width 640 with
    // left 10 gives scale 320 and centre 330, hence 10 to 650.
    m_fCentreX = width * 0.5f + static_cast<float>(m_crop[0]);
    m_fCentreY = height * 0.5f + static_cast<float>(m_crop[1]);
    m_fFar = m_pCamera->GetFar();
    m_fNear = m_pCamera->GetNear();
}

void cFilmpack::SetProjection(float sx, float sy, float cx, float cy) {
    m_fScaleX = sx;
    m_fScaleY = sy;
    m_fCentreX = cx;
    m_fCentreY = cy;
}

void cFilmpack::SetClipDistances(float nearDistance, float farDistance) {
    m_fNear = nearDistance;
    m_fFar = farDistance;
}

float cFilmpack::ComputeFarPlaneFor(const Matrix4& matrix, const BoundingBox& box) {
    if (!m_pCamera) ThrowException();
    // A fixed far distance overrides both the box and the minimum.
    if (m_pCamera->GetFixedFar()) {
        m_fFar = m_pCamera->GetFar();
        return m_fFar;
    }
    BoundingBox seen;
    box.Transform(matrix, seen);
    // View depth runs along z, so the transformed box's largest z is its far side. A depth of
    // 60000 is kept, while 20000 is raised to 48384.
    float z = std::fabs(seen.max.z);
    if (z < kMinimumFarDistance) z = kMinimumFarDistance;
    m_fFar = z;
    return m_fFar;
}

float cFilmpack::ComputeFarPlane(const BoundingBox& box) {
    // Without a camera this falls back to the minimum, whereas ComputeFarPlaneFor raises the
    // exception.
    if (!m_pCamera) {
        m_fFar = kMinimumFarDistance;
        return m_fFar;
    }
    Matrix4 view;
    m_pCamera->GetViewMatrix(view);
    return ComputeFarPlaneFor(view, box);
}

void cFilmpack::ProjectPoint(const Vector3& p, Vector3& out) const {
    // The caller must keep z away from 0. Clipping against a positive near distance does that, but
    // the unclipped drawing functions rely on their points already being in front of the eye.
    out.Set(m_fScaleX * p.x / p.z + m_fCentreX, m_fScaleY * p.y / p.z + m_fCentreY, 0.0f);
}

namespace {
// Truncation to a screen coordinate; a value no int holds (NaN, infinities,
// beyond the range) becomes INT32_MIN, as the processor's own conversion
// gives it, without the undefined conversion.
int32_t ScreenCoordinate(float v) {
    // The range test is negated so that NaN, which fails both comparisons, is caught too. The
    // largest float that passes is 2147483520.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

POINT cFilmpack::ToScreen(const Vector3& p) const {
    Vector3 s;
    ProjectPoint(p, s);
    return POINT{ScreenCoordinate(s.x), ScreenCoordinate(s.y)};
}

// Clipping
int cFilmpack::OutCode(float x, float y, float z) const {
    // Points exactly on a plane count as inside. Behind the eye both side tests can hold, and the
    // first wins: x = 0 at z = -5 is marked left only. NaN fails every comparison and would come
    // out as 0, which is why ClipLine checks its crossings for finiteness.
    int code = 0;
    if (x < -z)
        code |= OUT_LEFT;
    else if (x > z)
        code |= OUT_RIGHT;
    if (y < -z)
        code |= OUT_TOP;
    else if (y > z)
        code |= OUT_BOTTOM;
    if (z < m_fNear)
        code |= OUT_NEAR;
    else if (z > m_fFar)
        code |= OUT_FAR;
    return code;
}

int cFilmpack::ClipLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1) const {
    int c0 = OutCode(x0, y0, z0), c1 = OutCode(x1, y1, z1);
    for (int steps = 0;; ++steps) {
        if (c0 == 0 && c1 == 0) return 0;
        // A shared bit means both ends lie beyond the same plane, so nothing between them can be
        // visible. The ends may already have been moved when 1 is returned.
        if (steps == kMaximumClipSteps || (c0 & c1) != 0) return 1;
        // The first end is cut until it is inside, then the second. The parameter t runs from the
        // first end in either case, so the same formulas serve both.
        const int c = c0 != 0 ? c0 : c1;
        const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        float t, X, Y, Z;
        if (c & OUT_LEFT) {
            // Solves x0 + t·dx = -(z0 + t·dz). From (-20, 0, 10) to (0, 0, 10), t is -10 / -20 =
            // 0.5 and the crossing is (-10, 0, 10). X is set from Z and not interpolated, so
            // rounding cannot put the new end left of the plane again.
            t = (x0 + z0) / (x0 - x1 - dz);
            Z = z0 + t * dz, X = -Z, Y = y0 + t * dy;
        } else if (c & OUT_RIGHT) {
            t = (z0 - x0) / (dx - dz);
            Z = z0 + t * dz, X = Z, Y = y0 + t * dy;
        } else if (c & OUT_TOP) {
            t = (z0 + y0) / (y0 - y1 - dz);
            Z = z0 + t * dz, Y = -Z, X = x0 + t * dx;
        } else if (c & OUT_BOTTOM) {
            t = (z0 - y0) / (dy - dz);
            Z = z0 + t * dz, Y = Z, X = x0 + t * dx;
        } else if (c & OUT_NEAR) {
            // For finite ends dz is not 0 here: the other end lacks the near bit, so its z
            // differs.
            t = (m_fNear - z0) / dz;
            Z = m_fNear, X = x0 + t * dx, Y = y0 + t * dy;
        } else {
            t = (m_fFar - z0) / dz;
            Z = m_fFar, X = x0 + t * dx, Y = y0 + t * dy;
        }
        // A crossing that a degenerate segment made infinite is never drawn.
        if (!Finite(X, Y, Z)) return 1;
        // The crossing replaces the end it was computed for, and that end's code is taken anew
        // because it may still lie outside another plane.
        if (c0 != 0) {
            x0 = X, y0 = Y, z0 = Z;
            c0 = OutCode(x0, y0, z0);
        } else {
            x1 = X, y1 = Y, z1 = Z;
            c1 = OutCode(x1, y1, z1);
        }
    }
}

int cFilmpack::IsBoxInside(const BoundingBox& box, const Matrix4& matrix) const {
    Vector3 c[8];
    box.GetCorners(c);
    for (const Vector3& corner : c) {
        Vector3 p;
        matrix.TransformPoint(corner, p);
        // The view volume is convex, so a box with all its corners inside lies inside entirely. A
        // 0 only says that some corner is out; part of the box may still be visible.
        if (OutCode(p.x, p.y, p.z) != 0) return 0;
    }
    return 1;
}

// Pens
HGDIOBJ cFilmpack::SelectMaterialPen(int32_t materialId) {
    if (!m_pDC || !m_pMaterials || materialId < 0) return 0;
    const CObArray& materials = m_pMaterials->GetArray();
    if (materialId >= materials.GetSize()) return 0;
    CObject* entry = materials.GetAt(materialId);
    // The kind is checked before the cast, since the array holds plain objects. Every refusal up
    // to here leaves the batch and the selected pen untouched.
    if (!entry || !entry->IsKindOf(RUNTIME_CLASS(cMaterial))) return 0;
    CPen& pen = static_cast<cMaterial*>(entry)->GetPen();
    if (!pen.GetSafeHandle()) return 0;
    // Waiting polylines were added for the pen still selected and must be drawn before it changes.
    // The handle returned is the previous pen, meant for RestorePen.
    m_batch.Flush();
    return m_pDC->SelectObject(&pen);
}

HGDIOBJ cFilmpack::SelectOwnPen() {
    if (!m_pDC) return 0;
    if (!m_pen.GetSafeHandle()) Update();
    m_batch.Flush();
    return m_pDC->SelectObject(&m_pen);
}

void cFilmpack::RestorePen(HGDIOBJ pen) {
    if (!m_pDC) return;
    m_batch.Flush();
    m_pDC->SelectObject(pen);
}

// Lines
void cFilmpack::DrawLine(const Vector3& p0, const Vector3& p1) {
    // ClipLine overwrites its ends, so it works on copies.
    Vector3 a = p0, b = p1;
    if (ClipLine(a.x, a.y, a.z, b.x, b.y, b.z) != 0) return;
    DrawLineDirect(a, b);
}

void cFilmpack::DrawLineDirect(const Vector3& p0, const Vector3& p1) {
    if (!m_pDC) return;
    // Neither clipped nor batched: the line appears at once, even ahead of outlines still waiting
    // in the batch.
    m_pDC->MoveTo(ToScreen(p0));
    m_pDC->LineTo(ToScreen(p1));
}

// Outlines and polylines
void cFilmpack::ClipOutline(const Vector3* corners, int n, bool closed) {
    // A closed outline has an edge back to its first corner, so three points give 3 edges closed
    // and 2 open.
    const int edges = closed ? n : n - 1;
    if (edges <= 0) return;
    std::vector<POINT> run;
    try {
        // Two points per edge is the most a run can hold, so the later push_back calls never
        // allocate.
        run.reserve(static_cast<size_t>(2 * edges));
    } catch (const std::bad_alloc&) {
        return; // nothing is drawn without the buffer
    }
    auto hand = [&] {
        if (!run.empty()) m_batch.Add(run.data(), static_cast<uint32_t>(run.size()));
        run.clear();
    };
    for (int i = 0; i < edges; ++i) {
        Vector3 a = corners[i], b = corners[(i + 1) % n];
        // A wholly hidden edge ends the current run. If only the third edge of a quad is hidden,
        // the first two go out as four points and the last as two more.
        if (ClipLine(a.x, a.y, a.z, b.x, b.y, b.z) != 0) {
            hand();
            continue;
        }
        run.push_back(ToScreen(a));
        run.push_back(ToScreen(b));
    }
    hand();
}

void cFilmpack::DrawTriangleClipped(const Vector3 (&p)[3]) {
    ClipOutline(p, 3, true);
}

void cFilmpack::DrawQuadClipped(const Vector3 (&p)[4]) {
    ClipOutline(p, 4, true);
}

void cFilmpack::DrawTriangle(const Vector3 (&p)[3]) {
    // The first corner is repeated to close the outline. Nothing is clipped, so the caller must
    // know the triangle is in view, for example from IsBoxInside.
    const POINT s[4] = {ToScreen(p[0]), ToScreen(p[1]), ToScreen(p[2]), ToScreen(p[0])};
    m_batch.Add(s, 4);
}

void cFilmpack::DrawQuad(const Vector3 (&p)[4]) {
    const POINT s[5] = {ToScreen(p[0]), ToScreen(p[1]), ToScreen(p[2]), ToScreen(p[3]),
                        ToScreen(p[0])};
    m_batch.Add(s, 5);
}

void cFilmpack::DrawPolylineClipped(const Vector3* points, int n) {
    if (n >= 2) ClipOutline(points, n, false);
}

void cFilmpack::DrawPolyline(const Vector3* points, int n) {
    if (n < 1) return;
    std::vector<POINT> screen;
    try {
        screen.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int i = 0; i < n; ++i)
        screen[static_cast<size_t>(i)] = ToScreen(points[i]);
    m_batch.Add(screen.data(), static_cast<uint32_t>(n));
}

// Boxes
void cFilmpack::DrawBox(const BoundingBox& box, const Matrix4* matrix) {
    Vector3 c[8];
    box.GetCorners(c);
    if (matrix)
        for (Vector3& v : c) {
            Vector3 t;
            matrix->TransformPoint(v, t);
            v = t;
        }
    // Corner numbers are bit patterns: 1 stands for the z maximum, 2 for y and 4 for x. Each edge
    // joins two numbers that differ in one bit. The table depends on the order GetCorners uses.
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
    // The eye is at the origin, so a corner is also the direction from the eye to its face, and
    // any corner on the face will do. A normal (0, 0, -1) at (0, 0, 10) gives -10 and faces the
    // eye; a face seen edge-on gives 0 and does not.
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
    // Opposite faces cannot both face the eye, so each pair takes one branch. From inside the box
    // none does, and nothing is drawn.
    if (zMin) {
        line(0, 4), line(4, 6), line(6, 2), line(2, 0);
    } else if (zMax) {
        line(1, 5), line(5, 7), line(7, 3), line(3, 1);
    }
    if (xMin) {
        line(0, 1);
        // Edges shared with a z face already drawn are left out. With the three minimum faces
        // visible the counts are 4, 3 and 2, nine edges in all, each drawn once.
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
        // The lattices are built in a local vector and swapped in only when all are made, so a
        // failure part way leaves the stack inactive.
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
    // The view keeps ownership, and the pointer holds until ClearShapers. Lattices are reused, so
    // one handed out again is not reset here.
    return m_shapers[m_nShaperDepth++].get();
}

cShaper* cFilmpack::GetTopShaper() const {
    return m_nShaperDepth > 0 ? m_shapers[m_nShaperDepth - 1].get() : nullptr;
}

cShaper* cFilmpack::PopShaper() {
    if (m_nShaperDepth <= 0) return nullptr;
    // The popped lattice stays alive and readable, but the next push hands out the same one.
    return m_shapers[--m_nShaperDepth].get();
}

void cFilmpack::ClearShapers() {
    // Both steps belong together, because GetTopShaper indexes the vector by depth. Pointers
    // handed out earlier are dead after this.
    m_shapers.clear();
    m_nShaperDepth = 0;
}
