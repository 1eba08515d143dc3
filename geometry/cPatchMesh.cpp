// The patch as triangles: the tessellation into a mesh and the hand-overs to
// the real-time and high-quality renderers through a temporary mesh.
#include <cmath>
#include <memory>

#include "core/FaceTri.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/cCubicBezier.h"
#include "geometry/cMesh.h"
#include "geometry/cPatch.h"

namespace {

// Vertex format of the temporary mesh: x, y, z, normal, texture coordinates.
constexpr int kTemporaryVertexFormat = 2 | 8 | 16;
constexpr int kTriangleFaceFormat = 2;

// Treats the four indexed points as the control points of one cubic and asks the curve whether it
// is straight. Tessellate passes 0 to 3 for the first row and 0, 4, 8, 12 for the first column.
bool IsFlatCurve(const cVertArray& points, int a, int b, int c, int d) {
    Vector3 p[4];
    points.GetPoint(a, p[0]);
    points.GetPoint(b, p[1]);
    points.GetPoint(c, p[2]);
    points.GetPoint(d, p[3]);
    cCubicBezier curve;
    curve.SetPoints(p[0], p[1], p[2], p[3]);
    return curve.IsFlat() != 0;
}

// With wrapping on, only the fractional part stays, so 1.25 becomes 0.25. fmod keeps the sign, so
// -0.25 stays -0.25.
float Wrapped(float value, bool wrap) {
    return wrap ? std::fmod(value, 1.0f) : value;
}

} // namespace

// The counts are zeroed before the first test, so a patch that cannot be evaluated reports an
// empty result. A caller that sizes the mesh from a countOnly call must pass the same full flag
// when filling, because that flag can change both counts. With 4 x 4 segments the result is 25
// vertices and 32 faces.
void cPatch::Tessellate(cMesh& mesh, int& vertexCount, int& faceCount, int full, int countOnly) {
    vertexCount = 0;
    faceCount = 0;
    CopyMappingTo(&mesh);
    // The two grid mappings are replaced on the mesh alone, after the copy; the patch keeps its
    // own setting.
    if (m_nMapping == MAPPING_GRID_UNIFORM || m_nMapping == MAPPING_GRID_CHORD) {
        const int32_t generator = MAPPING_GENERATOR;
        mesh.SetProperty(PROPERTY_PART_MAPPING, &generator, 4);
    }
    if (!CanEvaluate() || m_nSegmentsU < 1 || m_nSegmentsV < 1) return;
    const cVertArray& points = *m_pControlPoints;
    const int nu = !full && IsFlatCurve(points, 0, 1, 2, 3) ? 1 : m_nSegmentsU;
    const int nv = !full && IsFlatCurve(points, 0, 4, 8, 12) ? 1 : m_nSegmentsV;
    // The product is formed in 64 bits so that large segment counts cannot overflow before the
    // limit is tested. The casts to int and the 16-bit corner indices further down rely on that
    // limit.
    const int64_t vertices = (static_cast<int64_t>(nu) + 1) * (static_cast<int64_t>(nv) + 1);
    if (vertices > kMaxMeshVertices) ThrowException();
    vertexCount = static_cast<int>(vertices);
    faceCount = 2 * nu * nv;
    if (countOnly) return;

    cVertArray* out = mesh.GetVertices();
    cFaceArray* faces = mesh.GetFaces();
    // The arrays may be larger than the counts, and entries beyond them stay untouched.
    // Coordinates and triangle corners are required, while normals and texture coordinates are
    // written only if the vertex format has them.
    if (!out || !faces || out->GetCount() < vertexCount || faces->GetCount() < faceCount ||
        !out->GetChannel(0) || !out->GetChannel(1) || !out->GetChannel(2) ||
        !faces->GetComponent(1) || !faces->GetComponent(2) || !faces->GetComponent(3))
        ThrowException();
    const bool normals = (out->GetFormat() & 8) != 0;
    const bool coordinates = (out->GetFormat() & 16) != 0;
    // The grid is read once; every vertex is evaluated on it.
    Vector3 grid[kPatchPoints];
    ReadGrid(points, grid);
    const float du = 1.0f / static_cast<float>(nu), dv = 1.0f / static_cast<float>(nv);
    for (int i = 0; i <= nv; ++i) {
        const float v = static_cast<float>(i) * dv;
        for (int j = 0; j <= nu; ++j) {
            const float u = static_cast<float>(j) * du;
            // Vertices run row by row with nu + 1 in a row: for nu = 4, i = 1 and j = 2 give
            // vertex 7.
            const int k = i * (nu + 1) + j;
            out->SetPoint(k, PatchSurfacePoint(grid, u, v));
            if (normals) out->SetNormal(k, PatchSurfaceNormal(grid, u, v));
            if (coordinates)
                out->SetUV(k, Wrapped(m_texScaleU * u + m_texOffsetU, m_bWrapU != 0),
                           Wrapped(m_texScaleV * v + m_texOffsetV, m_bWrapV != 0));
        }
    }
    int face = 0;
    for (int i = 0; i < nv; ++i)
        for (int j = 0; j < nu; ++j) {
            // Corners a and a + 1 lie on one row, c and c + 1 on the next. The cell is split along
            // the diagonal from a to c + 1: for nu = 4 the first cell gives (0, 5, 6) and (0, 6,
            // 1).
            const auto a = static_cast<uint16_t>(i * (nu + 1) + j);
            const auto c = static_cast<uint16_t>(a + nu + 1);
            FaceTri tri;
            faces->SetTri(face++, tri.Set(a, c, static_cast<uint16_t>(c + 1)));
            faces->SetTri(face++,
                          tri.Set(a, static_cast<uint16_t>(c + 1), static_cast<uint16_t>(a + 1)));
        }
}

// The caller owns the mesh returned. Until the release a unique_ptr holds it, so an exception from
// Tessellate frees it.
cMesh* cPatch::NewTessellatedMesh() {
    if (!CanEvaluate() || m_nSegmentsU < 1 || m_nSegmentsV < 1) return nullptr;
    const int64_t vertices =
        (static_cast<int64_t>(m_nSegmentsU) + 1) * (static_cast<int64_t>(m_nSegmentsV) + 1);
    if (vertices > kMaxMeshVertices) ThrowException();
    const int faces = 2 * m_nSegmentsU * m_nSegmentsV;
    auto mesh = std::make_unique<cMesh>(kTemporaryVertexFormat, kTriangleFaceFormat, 0,
                                        static_cast<int>(vertices), faces);
    mesh->SetVerticesPerFace(3);
    int vertexCount = 0, faceCount = 0;
    // The full flag must be 1 here: the mesh was sized from the unreduced segment counts.
    Tessellate(*mesh, vertexCount, faceCount, 1, 0);
    // Under a lattice the mesh deforms as the patch's own geometry would.
    mesh->SetGroup(m_pGroup);
    mesh->SetLatticeGroup(m_pLatticeGroup);
    return mesh.release();
}

RwlNodeRec* cPatch::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    std::unique_ptr<cMesh> mesh(NewTessellatedMesh());
    if (!mesh) return nullptr;
    return mesh->BuildSolid(scene, latticeGroup);
}

void cPatch::EmitHQ(HQRenderTarget* render) {
    std::unique_ptr<cMesh> mesh(NewTessellatedMesh());
    if (mesh) mesh->EmitHQ(render);
}
