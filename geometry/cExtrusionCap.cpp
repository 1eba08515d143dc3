// Extrusion caps: triangulated on demand, used and emptied again.
#include "geometry/cExtrusionCap.h"

#include <string>

#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/TriangulateContours.h"
#include "geometry/cExtrusion.h"

namespace {
constexpr int kCapVertexFormat = 18; // x, y, z, u, v
constexpr int kCapFaceFormat = 5;    // corner count and up to four indices
constexpr int kCapFaceNormalFormat = 8;
constexpr float kFlatBackZ = 1e-6f;

// Empties the cap when a request ends, however it ends.
template <class Cap> struct EmptyOnExit {
    Cap& cap;
    ~EmptyOnExit() { cap.SetCounts(0, 0); }
};
} // namespace

cExtrusionCap::cExtrusionCap(cExtrusion* owner, int end)
    : cMesh(kCapVertexFormat, kCapFaceFormat, kCapFaceNormalFormat, 0, 0), m_pOwner(owner),
      m_nEnd(end) {
    owner->CopyMappingTo(this);
    const BevelParams& bevel = *owner->GetBevelParams();
    m_nMaterialId =
        bevel.materialIds[end == EXTRUSION_FRONT ? BEVEL_MATERIAL_FRONT : BEVEL_MATERIAL_BACK];
    if (m_nMapping == MAPPING_GRID_UNIFORM || m_nMapping == MAPPING_GRID_CHORD)
        m_nMapping = MAPPING_PLANAR;
}

// Triangulation. Without a lattice every vertex uses the cap's single
// normal; under one the normals come from the bent faces.
void cExtrusionCap::Fill(float z, const Vector3& normal) {
    if (m_pLatticeGroup)
        ClearSingleNormal();
    else
        SetSingleNormal(normal);
    TriangulateContours(*m_pOwner->GetPolylines(), *m_pVertices, *m_pFaces, m_pFaceNormals, z);
    m_nVertsPerFace = 0;
}

void cExtrusionCap::TriangulateFront() {
    Fill(0.0f, Vector3(0.0f, 0.0f, -1.0f));
}

void cExtrusionCap::TriangulateBack() {
    const float z = m_pOwner->GetSolid() ? m_pOwner->GetBevelParams()->depth : kFlatBackZ;
    Fill(z, Vector3(0.0f, 0.0f, 1.0f));
    // Seen from the back: a triangle swaps its second and third corners, a
    // quadrilateral its second and fourth.
    for (int f = 0; f < GetFaceCount(); ++f) {
        const int n = m_pFaces->GetValue(kMeshComponentCount, f);
        const int other = n == 3 ? 3 : 4;
        const uint16_t second = m_pFaces->GetValue(2, f);
        m_pFaces->SetValue(2, f, m_pFaces->GetValue(other, f));
        m_pFaces->SetValue(other, f, second);
    }
}

void cExtrusionCap::FillIfEmpty() {
    if (GetVertexCount() != 0) return;
    if (m_nEnd == EXTRUSION_FRONT)
        TriangulateFront();
    else
        TriangulateBack();
}

template <class Work> auto cExtrusionCap::WithOwnersGroup(Work work) -> decltype(work()) {
    cGroup* own = m_pGroup;
    struct Restore {
        cExtrusionCap& cap;
        cGroup* group;
        ~Restore() { cap.m_pGroup = group; }
    } restore{*this, own};
    m_pGroup = m_pOwner->GetGroup() ? m_pOwner->GetGroup() : own;
    return work();
}

// Requests
void cExtrusionCap::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    const EmptyOnExit<cExtrusionCap> empty{*this};
    std::string line;
    if (GetVertexCount() == 0) {
        WriteVRMLLine(file, indent, line,
                      m_nEnd == EXTRUSION_FRONT ? "# extrusion front mesh begin \n"
                                                : "# extrusion back mesh begin \n");
        FillIfEmpty();
    }
    cMesh::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# front or back mesh end \n");
}

cPart* cExtrusionCap::CreateMesh() {
    const EmptyOnExit<cExtrusionCap> empty{*this};
    FillIfEmpty();
    if (GetFaceCount() == 0) return nullptr; // nothing inside the contours
    const int32_t oneNormal = m_bOneNormal, mapping = m_nMapping;
    struct Restore {
        cExtrusionCap& cap;
        int32_t oneNormal, mapping;
        ~Restore() {
            cap.m_bOneNormal = oneNormal;
            cap.m_nMapping = mapping;
        }
    } restore{*this, oneNormal, mapping};
    m_bOneNormal = 0;
    m_nMapping = MAPPING_PLANAR;
    for (int i = 0; i < GetVertexCount(); ++i) {
        Vector3 p;
        m_pVertices->GetPoint(i, p);
        float u = 0.0f, v = 0.0f;
        ComputeTexCoord(p, GetSingleNormal(), u, v);
        m_pVertices->SetUV(i, u, v);
    }
    return cMesh::CreateMesh();
}

RwlNodeRec* cExtrusionCap::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    if (!m_pVertices) return nullptr;
    const EmptyOnExit<cExtrusionCap> empty{*this};
    m_pLatticeGroup = latticeGroup;
    FillIfEmpty();
    return WithOwnersGroup([&] { return cMesh::BuildSolid(scene, latticeGroup); });
}

// The two caps triangulate the same polylines, so the owner keeps one count
// for both; its Update clears it.
void cExtrusionCap::EmitHQ(HQRenderTarget* render) {
    if (!m_pVertices) return;
    const EmptyOnExit<cExtrusionCap> empty{*this};
    if (m_pOwner->GetCapTriangles() == 0 || m_pOwner->GetCapVertices() == 0) {
        FillIfEmpty();
        m_pOwner->SetCapCounts(GetTriangleCount(), GetVertexCount());
        Empty();
    }
    FillIfEmpty();
    WithOwnersGroup([&] { cMesh::EmitHQ(render); });
}
