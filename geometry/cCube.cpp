// The cube: parameters, the archive image, the side materials and the
// generation that every Update and hand-over runs.
#include "geometry/cCube.h"

#include <memory>
#include <string>

#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/GeneratedSurface.h"
#include "platform/rwl/rwl20.h"
#include "scene/SolidNode.h"

// Builds a box as six separate square grids, so sides meeting at an edge have their own vertices
// and texture coordinates. Update, EmitHQ, BuildSolid and OutputVRML all go through Generate,
// which rewrites the mesh arrays from the half extents, subdivisions and material ids before cMesh
// does the rest. Direct edits to the arrays therefore last only until the next of these calls.
IMPLEMENT_SERIAL(cCube, cMesh, 100)

namespace {
// Lets a unique_ptr destroy a node when an exception comes before its hand-over.
struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};

// The point of side `side` at (s, t) in [-1, 1]^2, h the half extents.
Vector3 SidePoint(int side, float s, float t, const Vector3& h) {
    // The signs are chosen so that the direction of growing s crossed with that of growing t
    // points into the box on every side. One corner order in Generate thus winds all six sides
    // alike. The case number is also the index into m_sideIds: -z, +z, -x, +x, +y, -y.
    switch (side) {
    case 0:
        return Vector3(s * h.x, t * h.y, -h.z);
    case 1:
        return Vector3(-s * h.x, t * h.y, h.z);
    case 2:
        return Vector3(-h.x, t * h.y, -s * h.z);
    case 3:
        return Vector3(h.x, t * h.y, s * h.z);
    case 4:
        return Vector3(s * h.x, h.y, t * h.z);
    default:
        return Vector3(s * h.x, -h.y, -t * h.z);
    }
}
} // namespace

cCube::cCube() {
    m_nKind = kCubeKind;
}

cCube::cCube(const Vector3& halfExtents) : cMesh(18, 10, 8, 0, 0), m_halfExtents(halfExtents) {
    m_nKind = kCubeKind;
    SetGeometryStored(false);
    m_nMapping = MAPPING_GENERATOR;
}

void* cCube::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_CUBE_HALF_EXTENTS:
        return size == 12 ? &m_halfExtents : nullptr;
    case PROPERTY_CUBE_SUBDIVISIONS:
        return size == 4 ? &m_nSubdivisions : nullptr;
    case PROPERTY_CUBE_SIDE_MATERIALS:
        return size == 4 ? &m_bSideMaterials : nullptr;
    case PROPERTY_CUBE_SIDE_IDS:
        return size == 24 ? &m_sideIds : nullptr;
    default:
        return nullptr;
    }
}

void cCube::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kCubeVersion << m_halfExtents.x << m_halfExtents.y << m_halfExtents.z
           << m_nSubdivisions << m_bSideMaterials << m_sideIds;
        return;
    }
    // The version is read to move past it and is not used. Nothing is generated here; the arrays
    // follow the loaded parameters at the next Generate.
    int32_t version = 0;
    ar >> version >> m_halfExtents.x >> m_halfExtents.y >> m_halfExtents.z >> m_nSubdivisions >>
        m_bSideMaterials >> m_sideIds;
}

void cCube::Generate(HQRenderTarget* render, RwlNodeRec* parent, cScene* scene,
                     cGroup* latticeGroup) {
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    EnsureFormats(*this, 2 | 0x10, 2 | 8);
    SetVerticesPerFace(3);
    ClearSingleNormal();
    const uint32_t n = m_nSubdivisions;
    // Widened before adding 1, as the largest 32-bit n would otherwise wrap to 0.
    const int64_t side = CountProduct(int64_t{n} + 1, int64_t{n} + 1);
    // No subdivisions means an empty mesh, and keeps the divisions by steps below away from zero.
    if (n == 0) {
        SetCounts(0, 0);
    } else {
        // Has to come before the casts to int and to 16-bit indices, which depend on the bounded
        // count.
        if (CountProduct(6, side) > kMaxMeshVertices) ThrowException();
        const int squares = static_cast<int>(n) * static_cast<int>(n);
        // Two triangles per square on six sides: n = 2 gives 9 points a side, 54 vertices and 48
        // faces.
        SetCounts(static_cast<int>(6 * side), 12 * squares);
        const int width = static_cast<int>(n) + 1;
        const float steps = static_cast<float>(n);
        for (int k = 0; k < 6; ++k) {
            // Each side owns a contiguous block: for n = 2, side 1 starts at vertex 9 and face 8.
            const int base = k * static_cast<int>(side), faceBase = k * 2 * squares;
            const auto id =
                static_cast<uint16_t>(m_bSideMaterials ? m_sideIds.words[k] : m_nMaterialId);
            for (int r = 0; r < width; ++r)
                for (int j = 0; j < width; ++j) {
                    // Maps columns 0 to n onto -1 to 1: n = 2 gives -1, 0, 1. The ends come out
                    // exact, so neighbouring sides meet at the edges without a gap.
                    const float s = 2.0f * static_cast<float>(j) / steps - 1.0f;
                    const float t = 2.0f * static_cast<float>(r) / steps - 1.0f;
                    const int at = base + r * width + j;
                    m_pVertices->SetPoint(at, SidePoint(k, s, t, m_halfExtents));
                    m_pVertices->SetUV(at, static_cast<float>(j) / steps,
                                       static_cast<float>(r) / steps);
                }
            int face = faceBase;
            for (int r = 0; r < static_cast<int>(n); ++r)
                for (int j = 0; j < static_cast<int>(n); ++j) {
                    // The corners of one square, a row being width vertices long. For n = 2 the
                    // first square has a = 0, b = 3, c = 4, d = 1 and becomes 0, 3, 4 and 0, 4, 1,
                    // both turning counterclockwise seen from outside.
                    const auto a = static_cast<uint16_t>(base + r * width + j);
                    const auto b = static_cast<uint16_t>(a + width),
                               c = static_cast<uint16_t>(a + width + 1),
                               d = static_cast<uint16_t>(a + 1);
                    FaceTri tri;
                    m_pFaces->SetTri(face, tri.Set(a, b, c));
                    // The face index advances here, so the corners must be set before the
                    // material.
                    m_pFaces->SetValue(kMeshComponentMaterial, face++, id);
                    m_pFaces->SetTri(face, tri.Set(a, c, d));
                    m_pFaces->SetValue(kMeshComponentMaterial, face++, id);
                }
        }
    }
    // The box and face normals, so every hand-over matches this build.
    cMesh::Update();
    // The qualified calls here matter: the overrides in this class call Generate and would recurse
    // without end.
    if (render) cMesh::EmitHQ(render);
    if (parent) {
        std::unique_ptr<RwlNode, NodeDeleter> node(cMesh::BuildSolid(scene, latticeGroup));
        // The node stays owned until the parent has taken it; releasing it earlier would leak it
        // on a failure, and not at all would destroy it twice.
        if (!node || !rwlNodeAddChild(parent, node.get())) ThrowException();
        node.release();
    }
}

void cCube::Update() {
    Generate(nullptr, nullptr, nullptr, nullptr);
}

void cCube::EmitHQ(HQRenderTarget* render) {
    Generate(render, nullptr, nullptr, nullptr);
}

RwlNodeRec* cCube::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    std::unique_ptr<RwlNode, NodeDeleter> group(CreateSolidNode(0, 0));
    if (!group) ThrowException();
    // Hangs the mesh's node under the new group, which is destroyed with whatever it holds if
    // generation throws.
    Generate(nullptr, group.get(), scene, latticeGroup);
    return group.release();
}

void cCube::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    std::string line;
    WriteVRMLLine(file, indent, line, "# cube start\n");
    Generate(nullptr, nullptr, nullptr, nullptr);
    cMesh::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# cube end\n");
}

void cCube::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    // One id for the whole cube is left to cPart. Otherwise only the six side ids are offered for
    // change, and the faces take them up at the next Generate.
    if (!m_bSideMaterials) {
        cPart::ChangeMaterial(request, record);
        return;
    }
    for (int32_t& id : m_sideIds.words)
        ChangeMaterialId(request, record, id);
}

cPart* cCube::CreateMesh() {
    return CreateUpdatedMesh(*this);
}
