// Material changes on per-face ids: replace with its saved block, collect of
// any 16-bit id, and restore that takes only a block of the face count.
#include <gtest/gtest.h>

#include <vector>

#include "core/MaterialChange.h"
#include "core/cFaceArray.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/core_fixture.h"
#include "geometry/FaceMaterialChange.h"

using core_test::Catch;

namespace {

// Bit 8 gives each face its id component. The refusal test builds an array with 2 alone to get
// faces that have none.
constexpr int kTrianglesWithIds = 2 | 8;

// Makes one face for each entry, with ids[f] on face f. The corner indices are left unset, since
// these tests read back nothing but the ids.
cFaceArray FacesWithIds(const std::vector<uint16_t>& ids) {
    cFaceArray faces(kTrianglesWithIds, static_cast<int>(ids.size()));
    for (size_t f = 0; f < ids.size(); ++f)
        faces.SetValue(kFaceMaterialComponent, static_cast<int>(f), ids[f]);
    return faces;
}

std::vector<uint16_t> Ids(const cFaceArray& faces) {
    std::vector<uint16_t> out;
    for (int f = 0; f < faces.GetCount(); ++f)
        out.push_back(faces.GetValue(kFaceMaterialComponent, f));
    return out;
}

// Runs a collect with the list already holding the ids in before, and returns the list in stored
// order, so a caller can check order and duplicates as well as content. It also checks that
// collecting leaves the faces' own ids alone.
std::vector<uint32_t> Collected(const std::vector<uint16_t>& faceIds,
                                std::vector<uint32_t> before) {
    cFaceArray faces = FacesWithIds(faceIds);
    cQLOdwordarray list(1);
    for (uint32_t id : before)
        list.GetArray().Add(id);
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &list;
    ChangeFaceMaterials(faces, collect, nullptr);
    EXPECT_EQ(Ids(faces), faceIds);
    std::vector<uint32_t> out;
    for (int i = 0; i < list.GetArray().GetSize(); ++i)
        out.push_back(list.GetArray().GetAt(i));
    return out;
}

TEST(ChangeFaceMaterials, CollectInsertsEachIdOnceInIncreasingOrder) {
    EXPECT_EQ(Collected({7, 3, 7}, {}), (std::vector<uint32_t>{3, 7}));
    // With 5 already in the list, 3 has to go in front of it and 7 behind; appending would give 5,
    // 7, 3.
    EXPECT_EQ(Collected({7, 3, 7}, {5}), (std::vector<uint32_t>{3, 5, 7}));
    // 40000 and 65535 do not fit a signed 16-bit value. Read as signed they would turn negative
    // and come out with the wrong value or order.
    EXPECT_EQ(Collected({40000, 1999, 2000, 65535}, {}),
              (std::vector<uint32_t>{1999, 2000, 40000, 65535}));
}

TEST(ChangeFaceMaterials, ReplaceSavesABlockThatRestoreGivesBack) {
    cFaceArray faces = FacesWithIds({7, 3, 7});
    cMaterialRecord record;
    ChangeFaceMaterials(faces, MaterialChange(kMaterialReplace, 7, 40000), &record);
    EXPECT_EQ(Ids(faces), (std::vector<uint16_t>{40000, 3, 40000}));
    // An old id of -1 matches every face, so 40000, 3, 40000 all become 9. With no record nothing
    // is saved, and the block count stays at 1.
    ChangeFaceMaterials(faces, MaterialChange(kMaterialReplace, -1, 9), nullptr);
    EXPECT_EQ(Ids(faces), (std::vector<uint16_t>{9, 9, 9}));
    EXPECT_EQ(record.GetBlockCount(), 1);
    // The block holds the ids as they were before the first replace, so one restore undoes both
    // changes.
    ChangeFaceMaterials(faces, MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(Ids(faces), (std::vector<uint16_t>{7, 3, 7}));
}

TEST(ChangeFaceMaterials, RefusalsChangeNothing) {
    // A block saved from three faces does not restore four; no record, no
    // id list and no id component are refused too.
    cFaceArray three = FacesWithIds({1, 2, 3});
    cMaterialRecord record;
    ChangeFaceMaterials(three, MaterialChange(kMaterialReplace, -1, 5), &record);
    cFaceArray four = FacesWithIds({8, 8, 8, 8});
    // The record's block has three ids and the array four faces. The refusal has to come before
    // the first write, as the unchanged 8s show.
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { ChangeFaceMaterials(four, MaterialChange(kMaterialRestore, 0, 0), &record); }));
    EXPECT_EQ(Ids(four), (std::vector<uint16_t>{8, 8, 8, 8}));
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { ChangeFaceMaterials(four, MaterialChange(kMaterialRestore, 0, 0), nullptr); }));
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { ChangeFaceMaterials(four, MaterialChange(kMaterialCollect, 0, 0), nullptr); }));
    // Format 2 lacks the id bit, so there is nothing to replace. The later restore of three shows
    // that this refused call left the saved block usable.
    cFaceArray noIds(2, 1);
    EXPECT_TRUE(Catch<cQLOException>(
        [&] { ChangeFaceMaterials(noIds, MaterialChange(kMaterialReplace, -1, 5), &record); }));
    // The block is still there for the faces it belongs to; other codes do nothing.
    ChangeFaceMaterials(three, MaterialChange(7, 0, 0), &record);
    EXPECT_EQ(Ids(three), (std::vector<uint16_t>{5, 5, 5}));
    ChangeFaceMaterials(three, MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(Ids(three), (std::vector<uint16_t>{1, 2, 3}));
}

} // namespace
