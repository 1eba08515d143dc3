// The choice among the topology operations of a mesh.
#include "geometry/cMesh.h"

void cMesh::Operation(const MeshOperationRecord& request) {
    switch (request.code) {
    case MESH_OP_WELD:
        WeldVertices();
        break;
    case MESH_OP_UNSHARE:
        UnshareVertices();
        break;
    case MESH_OP_ORIENT:
        OrientFaces();
        break;
    case MESH_OP_REVERSE:
        ReverseFaces();
        break;
    case MESH_OP_SPLIT:
        SplitFacesAtCentre();
        break;
    case MESH_OP_VERTEX_NORMALS:
        ComputeVertexNormals();
        break;
    default:
        // Every other code changes nothing.
        break;
    }
}
