// Material changes of a mesh: the faces' own ids when they carry them, else
// the part's id.
#include "core/cFaceArray.h"
#include "geometry/FaceMaterialChange.h"
#include "geometry/cMesh.h"

void cMesh::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    if (m_pFaces && m_pFaces->GetComponent(kMeshComponentMaterial))
        ChangeFaceMaterials(*m_pFaces, request, record);
    else
        cPart::ChangeMaterial(request, record);
}
