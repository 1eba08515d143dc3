/*
 * Applies one material request in place to the ids of all faces, choosing the pass by the
 * request's code. Replace and restore are a pair joined by the record: the first stores the old
 * ids as 32-bit values in face order, the second copies such a block back, so the face order must
 * not change in between. Collect only reads the faces and writes to the request's list.
 */
#include "geometry/FaceMaterialChange.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cFaceArray.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "scene/cPart.h"

void ChangeFaceMaterials(cFaceArray& faces, const MaterialChange& request,
                         cMaterialRecord* record) {
    cQLOwordarray* component = faces.GetComponent(kFaceMaterialComponent);
    if (!component) ThrowException();
    uint16_t* ids = component->GetArray().GetData();
    const int count = faces.GetCount();
    switch (request.code) {
    case kMaterialReplace: {
        // The record holds the old ids before any face changes.
        if (record) {
            auto saved = std::make_unique<int32_t[]>(static_cast<size_t>(count));
            for (int f = 0; f < count; ++f)
                saved[f] = ids[f];
            record->AddBlock(std::move(saved), count);
        }
        for (int f = 0; f < count; ++f) {
            // The remap works on a 32-bit id by reference, so the 16-bit id goes through a local
            // and is narrowed again afterwards.
            int32_t id = ids[f];
            cPart::RemapMaterialId(request, id);
            ids[f] = static_cast<uint16_t>(id);
        }
        break;
    }
    case kMaterialCollect: {
        if (!request.ids) ThrowException();
        // One flag per possible 16-bit id removes duplicates and sorts at once: faces with ids 7,
        // 2, 7 insert 2, then 7.
        std::vector<uint8_t> used(0x10000, 0);
        for (int f = 0; f < count; ++f)
            used[ids[f]] = 1;
        for (int32_t id = 0; id < 0x10000; ++id)
            if (used[id]) cPart::InsertMaterialId(request.ids, id);
        break;
    }
    case kMaterialRestore: {
        const int32_t* saved = RequireMaterialRecord(record).NextBlock(count);
        for (int f = 0; f < count; ++f)
            ids[f] = static_cast<uint16_t>(saved[f]);
        break;
    }
    default:
        break;
    }
}
