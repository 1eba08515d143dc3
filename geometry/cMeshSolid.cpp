// The real-time object node of a mesh: its vertices, texture coordinates
// and one engine polygon per face.
#include <cmath>
#include <memory>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "platform/rwl/rwl20.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

namespace {
// Builds a new engine node from the mesh and hands it to the caller. BuildSolid checks the faces,
// then fills the node in order: vertices, deformed first when a lattice group is given; texture
// coordinates, when the part's material has flag 0x10; and last the polygons, which name the
// vertices by their order of adding. NodeDeleter destroys the half-built node if an exception
// leaves the function before the release at its end.
struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};

RwlMaterial* SolidMaterial(const cScene* scene, int32_t id) {
    cMaterial* material = scene ? scene->GetMaterial(id) : nullptr;
    return material ? material->GetSolidMaterial() : nullptr;
}
} // namespace

RwlNodeRec* cMesh::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    CheckFaces();
    cMaterial* material = scene ? scene->GetMaterial(m_nMaterialId) : nullptr;
    RwlMaterial* partMaterial = material ? material->GetSolidMaterial() : nullptr;
    const cQLOwordarray* faceIds = m_pFaces->GetComponent(kMeshComponentMaterial);
    const int vertices = GetVertexCount(), faces = GetFaceCount();

    std::unique_ptr<RwlNode, NodeDeleter> node(rwlCreateNode(vertices, faces));
    if (!node) ThrowException();
    rwlNodeSetFlags(node.get(), RWL_NODE_PART);
    {
        // The deformed positions are needed just for this loop; the end of the block puts the mesh
        // back.
        const RestoreOnExit restore(*this);
        if (latticeGroup) {
            m_pLatticeGroup = latticeGroup;
            DeformByShaperChain();
        }
        const PositionChannels p(*m_pVertices);
        for (int i = 0; i < vertices; ++i)
            rwlNodeAddVertex(node.get(), p.x[i], p.y[i], p.z[i]);
    }

    if (material && (material->GetFlags() & 0x10)) {
        const TemporaryNormals temporary(*this);
        // Under a lattice the normals come from the undeformed positions; the
        // host's own normals come back afterwards.
        const RestoreOnExit keepHostNormals(*this);
        if (temporary.Made() || m_pLatticeGroup) {
            // The normals are about to be overwritten in the mesh's own storage, so they are saved
            // first for keepHostNormals to restore.
            if (!temporary.Made()) SaveVertices();
            ComputeVertexNormals();
        }
        float su = 1.0f, sv = 1.0f;
        material->GetTextureScale(su, sv);
        for (int i = 0; i < vertices; ++i) {
            float u = 0.0f, v = 0.0f;
            if (!GetVertexTexCoord(i, u, v)) continue;
            // Node vertices count from 1, so mesh vertex 0 is number 1; v is flipped between the
            // two SolidTexCoord calls.
            rwlNodeSetVertexUV(node.get(), i + 1, SolidTexCoord(u, su),
                               SolidTexCoord(1.0f - SolidTexCoord(v, 1.0f), sv));
        }
    }

    const MeshView mv(*this);
    for (int f = 0; f < faces; ++f) {
        const int n = mv.Size(f);
        int32_t numbers[4];
        for (int k = 0; k < n; ++k)
            numbers[k] = static_cast<int32_t>(mv.corner[k][f]) + 1;
        const int32_t polygon = rwlNodeAddPolygon(node.get(), n, numbers);
        // A polygon the engine did not add has no number to set options on; the remaining faces
        // still go in.
        if (polygon == 0) continue;
        RwlMaterial* own =
            faceIds ? SolidMaterial(scene, faceIds->GetArray().GetAt(f)) : partMaterial;
        rwlNodeSetPolygonMaterial(node.get(), polygon, own);
        rwlNodeSetPolygonOption(node.get(), polygon, RWL_POLYGON_SMOOTH);
        rwlNodeClosePolygon(node.get(), polygon);
    }
    // Ownership passes to the caller here.
    return node.release();
}
