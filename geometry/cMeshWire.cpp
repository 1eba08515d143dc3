// Wireframe drawing and picking of a mesh through the film pack: one pass
// over the faces, reading the index and position storage directly.
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"

namespace {
// How one pass takes a face's corners into view space and which faces it
// leaves out.
struct FacePass {
    // The pass keeps references to the mesh and both matrices, so these must outlive it. With a
    // shaper on the view, the lattice replaces the matrices and backTest stays false, so no face
    // is dropped for its direction.
    FacePass(const cMesh& mesh, cFilmpack* view, const Matrix4& matrix, const Matrix4& normals)
        : mesh(mesh), mv(mesh), p(*mesh.GetVertices()), matrix(matrix), normals(normals),
          lattice(view->GetTopShaper()) {
        if (lattice) {
            box = mesh.LatticeReferenceBox();
            return;
        }
        // Without face normals nothing tells the back faces.
        const cVertArray* faceNormals = mesh.GetFaceNormals();
        // The count test keeps the per-face normal lookup in range when there are fewer normals
        // than faces.
        backTest = !view->GetShowBackFaces() && !mesh.HasSingleNormal() && mv.usable &&
                   faceNormals->GetChannel(kMeshChannelNormal) &&
                   faceNormals->GetCount() >= mv.faceCount;
    }

    Vector3 Position(int vertex) const { return Vector3(p.x[vertex], p.y[vertex], p.z[vertex]); }

    // The face's corners in view space; 0 when the face is skipped (malformed
    // or turned away), else its corner count.
    int Corners(int face, Vector3 (&out)[4], bool affineQuads) const {
        // This must come before Position, which reads the channels without checking the index.
        if (!mv.IsValid(face)) return 0;
        const int n = mv.Size(face);
        if (lattice) {
            for (int k = 0; k < n; ++k)
                lattice->DeformPoint(Position(mv.corner[k][face]), box, out[k]);
            return n;
        }
        if (backTest) {
            Vector3 normal, turned, first;
            mesh.GetFaceNormals()->GetNormal(face, normal);
            normals.TransformDirection(normal, turned);
            matrix.TransformPoint(Position(mv.corner[0][face]), first);
            // In view space the first corner is also the direction from the origin to the face.
            // For a corner at (0, 0, 10), a normal of (0, 0, 1) gives 10 and the face is skipped,
            // while (0, 0, -1) gives -10 and it stays. An edge-on face, at 0, stays too.
            if (turned.Dot(first) > 0.0f) return 0;
        }
        for (int k = 0; k < n; ++k) {
            const Vector3 at = Position(mv.corner[k][face]);
            // Triangles always take the affine path; quads take it when the caller asks, as
            // HitTest does and DrawWire does not.
            if (n == 4 && !affineQuads)
                matrix.TransformPoint(at, out[k]);
            else
                TransformAffine(matrix, at, out[k]);
        }
        return n;
    }

    const cMesh& mesh;
    const MeshView mv;
    const PositionChannels p;
    const Matrix4& matrix;
    const Matrix4& normals;
    const cShaper* lattice;
    // Set only when there is a lattice.
    BoundingBox box;
    bool backTest = false;
};
} // namespace

void cMesh::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) {
    const FacePass pass(*this, view, matrix, normalMatrix);
    if (!pass.mv.usable || (pass.mv.vertexCount > 0 && !pass.p.x)) return;
    // The box is tested through the matrix, which lattice points do not pass through, so a
    // deformed mesh is always drawn clipped.
    const bool unclipped = !pass.lattice && view->IsBoxInside(m_bbox, matrix);
    Vector3 c[4];
    for (int f = 0; f < pass.mv.faceCount; ++f) {
        const int n = pass.Corners(f, c, false);
        if (n == 4) {
            const Vector3(&q)[4] = c;
            unclipped ? view->DrawQuad(q) : view->DrawQuadClipped(q);
        } else if (n == 3) {
            const Vector3 t[3] = {c[0], c[1], c[2]};
            unclipped ? view->DrawTriangle(t) : view->DrawTriangleClipped(t);
        }
    }
    if (pass.lattice || !view->GetShowNormals() || !(m_pVertices->GetFormat() & 8) ||
        !m_pVertices->GetChannel(kMeshChannelNormal))
        return;
    // A tenth of the box's x extent: a mesh 20 wide gets normals 2 long.
    const float length = 0.1f * (m_bbox.max.x - m_bbox.min.x);
    for (int f = 0; f < pass.mv.faceCount; ++f) {
        // This loop bypasses Corners, so faces turned away show their normals too, and a shared
        // vertex is drawn once for each face using it.
        if (!pass.mv.IsValid(f)) continue;
        for (int k = 0; k < pass.mv.Size(f); ++k) {
            const int v = pass.mv.corner[k][f];
            Vector3 normal, from, to;
            m_pVertices->GetNormal(v, normal);
            const Vector3 at = pass.Position(v);
            matrix.TransformPoint(at, from);
            // The offset is added before the transform, so the line is placed and scaled with the
            // mesh.
            matrix.TransformPoint(at + normal * length, to);
            view->DrawLine(from, to);
        }
    }
}

// Returns 1 at the first face edge within the tolerance of the point, else 0. A point well inside
// a face is no hit, and faces that Corners skips cannot be picked.
int cMesh::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                   const Matrix4& normalMatrix, cQLOobarray*) {
    const FacePass pass(*this, view, matrix, normalMatrix);
    if (!pass.mv.usable || (pass.mv.vertexCount > 0 && !pass.p.x)) return 0;
    const float tolerance = view->GetPickTolerance();
    const Vector3 pick(static_cast<float>(point.x), static_cast<float>(point.y), 0.0f);
    Vector3 c[4];
    for (int f = 0; f < pass.mv.faceCount; ++f) {
        const int n = pass.Corners(f, c, true);
        if (n == 0) continue;
        Vector3 screen[4];
        for (int k = 0; k < n; ++k)
            view->ProjectPoint(c[k], screen[k]);
        // The modulo closes the outline: in a quad, corner 3 pairs with corner 0.
        for (int k = 0; k < n; ++k)
            if (pick.IsNearSegment2D(screen[k], screen[(k + 1) % n], tolerance)) return 1;
    }
    return 0;
}
