// The choice among the topology operations of a mesh.
#include "geometry/cMesh.h"

void cMesh::Operation(const MeshOperationRecord& request) {
    switch (request.code) {
    case MESH_OP_VERTEX_NORMALS:
        ComputeVertexNormals();
        break;
    default:
        // Weld, unshare, orient, reverse and split are filled in by the
        // topology module; every other code changes nothing.
        break;
    }
}
