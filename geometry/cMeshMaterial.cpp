// Material changes of a mesh whose faces carry their own material ids.
#include <memory>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cFaceArray.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "geometry/cMesh.h"

// A saved block holds the face count first, then one id per face, so that
// a restore can refuse a block saved from a mesh of another size.
void cMesh::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    cQLOwordarray* ids = m_pFaces ? m_pFaces->GetComponent(kMeshComponentMaterial) : nullptr;
    if (!ids) {
        cPart::ChangeMaterial(request, record);
        return;
    }
    uint16_t* id = ids->GetArray().GetData();
    const int faces = ids->GetSize();
    switch (request.code) {
    case kMaterialReplace: {
        std::unique_ptr<int32_t[]> block;
        if (record) {
            block.reset(new int32_t[static_cast<size_t>(faces) + 1]);
            block[0] = faces;
        }
        for (int f = 0; f < faces; ++f) {
            int32_t value = id[f];
            if (block) block[static_cast<size_t>(f) + 1] = value;
            RemapMaterialId(request, value);
            id[f] = static_cast<uint16_t>(value);
        }
        if (record) record->AddBlock(std::move(block));
        break;
    }
    case kMaterialCollect: {
        if (!request.ids) ThrowException();
        // Any 16-bit id: one mark per possible value.
        std::vector<bool> used(65536, false);
        for (int f = 0; f < faces; ++f)
            used[id[f]] = true;
        for (int value = 0; value < 65536; ++value)
            if (used[static_cast<size_t>(value)]) InsertMaterialId(request.ids, value);
        break;
    }
    case kMaterialRestore: {
        const int32_t* block = RequireMaterialRecord(record).NextBlock();
        if (!block || block[0] != faces) ThrowException();
        for (int f = 0; f < faces; ++f)
            id[f] = static_cast<uint16_t>(block[f + 1]);
        break;
    }
    default:
        break;
    }
}
