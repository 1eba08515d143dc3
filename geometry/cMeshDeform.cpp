// Deforming a mesh through a lattice for the time of a hand-over to a
// renderer, and putting it back.
#include <memory>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"

namespace {
constexpr int kSavedPositions = 2; // x, y, z
constexpr int kSavedNormals = 8;

bool HasNormals(const cVertArray& vertices) {
    return vertices.GetChannel(kMeshChannelNormal) && vertices.GetChannel(kMeshChannelNormal + 1) &&
           vertices.GetChannel(kMeshChannelNormal + 2);
}

// Copies channels 0-2 and, when both arrays have them, 4-6.
void CopyPositionsAndNormals(const cVertArray& from, cVertArray& to, int count) {
    const int last = HasNormals(from) && HasNormals(to) ? kMeshChannelNormal + 2 : 2;
    for (int ch = 0; ch <= last; ++ch) {
        if (ch == 3) continue;
        const float* in = from.GetChannel(ch)->GetArray().GetData();
        float* out = to.GetChannel(ch)->GetArray().GetData();
        std::copy(in, in + count, out);
    }
}
} // namespace

void cMesh::SaveVertices() {
    CheckArrays();
    if (!PositionChannels(*m_pVertices).x) ThrowException();
    const int count = GetVertexCount();
    const int format = kSavedPositions | (HasNormals(*m_pVertices) ? kSavedNormals : 0);
    auto saved = std::make_unique<cVertArray>(format, count);
    CopyPositionsAndNormals(*m_pVertices, *saved, count);
    delete m_pSaved;
    m_pSaved = saved.release();
}

void cMesh::RestoreVertices() {
    if (!m_pSaved) return;
    std::unique_ptr<cVertArray> saved(m_pSaved);
    m_pSaved = nullptr;
    // Only as many vertices as both hold: nothing in a hand-over resizes.
    const int count = std::min(saved->GetCount(), GetVertexCount());
    if (m_pVertices && PositionChannels(*m_pVertices).x)
        CopyPositionsAndNormals(*saved, *m_pVertices, count);
}

void cMesh::ApplyShaper(const cShaper& lattice, const BoundingBox& box) {
    CheckArrays();
    const int count = GetVertexCount();
    if (count == 0) return;
    const PositionChannels p(*m_pVertices);
    for (int i = 0; i < count; ++i) {
        Vector3 out;
        lattice.DeformPoint(Vector3(p.x[i], p.y[i], p.z[i]), box, out);
        p.x[i] = out.x;
        p.y[i] = out.y;
        p.z[i] = out.z;
    }
}

BoundingBox cMesh::LatticeReferenceBox() const {
    return m_pGroup ? m_pGroup->GetUndeformedBox() : m_bbox;
}

void cMesh::DeformByShaperChain() {
    cShaper lattice(1);
    if (m_pGroup) {
        ComposeShaperChain(m_pLatticeGroup, &lattice);
    } else {
        // A mesh no group holds: the lattice group's own deformer over the mesh's box.
        if (!m_pLatticeGroup || !m_pLatticeGroup->GetShaper()) ThrowException();
        lattice.CopyLattice(m_pLatticeGroup->GetShaper());
    }
    SaveVertices();
    ApplyShaper(lattice, LatticeReferenceBox());
}
