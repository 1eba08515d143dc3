// The normal and texture coordinates a vertex hands to the renderers.
#include "core/cVertArray.h"
#include "geometry/cMesh.h"

Vector3 cMesh::GetVertexNormal(int vertex) const {
    if (m_bOneNormal) return m_singleNormal;
    Vector3 n;
    if (m_pVertices->GetChannel(kMeshChannelNormal)) m_pVertices->GetNormal(vertex, n);
    return n;
}

bool cMesh::GetVertexTexCoord(int vertex, float& u, float& v) const {
    switch (m_nMapping) {
    case MAPPING_NONE:
    case MAPPING_GRID_UNIFORM:
    case MAPPING_GRID_CHORD:
    case MAPPING_GENERATOR:
        // The coordinates the generator stored, when the vertices carry them.
        if (!(m_pVertices->GetFormat() & 0x10) || !m_pVertices->GetChannel(kMeshChannelU) ||
            !m_pVertices->GetChannel(kMeshChannelU + 1))
            return false;
        u = m_pVertices->GetValue(kMeshChannelU, vertex);
        v = m_pVertices->GetValue(kMeshChannelU + 1, vertex);
        break;
    default: {
        Vector3 p;
        m_pVertices->GetPoint(vertex, p);
        ComputeTexCoord(p, GetVertexNormal(vertex), u, v);
        break;
    }
    }
    TransformTexCoord(u, v);
    return true;
}
