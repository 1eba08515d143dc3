// The material-change record and the request's restore rule.
#include <gtest/gtest.h>

#include <memory>

#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core_fixture.h"

using core_test::Catch;

namespace {
// The block carries no length of its own, and the returned pointer is its sole owner until a
// record takes it over.
std::unique_ptr<int32_t[]> Block(std::initializer_list<int32_t> ids) {
    auto block = std::make_unique<int32_t[]>(ids.size());
    int i = 0;
    for (int32_t id : ids)
        block[i++] = id;
    return block;
}
} // namespace

TEST(cMaterialRecordTest, IdsComeBackInTheOrderSaved) {
    cMaterialRecord record;
    EXPECT_EQ(record.GetIdCount(), 0);
    for (int id : {5, 7, 9})
        record.AddId(id);
    record.Rewind();
    EXPECT_EQ(record.NextId(), 5);
    EXPECT_EQ(record.NextId(), 7);
    EXPECT_EQ(record.NextId(), 9);
    // A second replay after a rewind gives the same ids again.
    record.Rewind();
    EXPECT_EQ(record.NextId(), 5);
}

TEST(cMaterialRecordTest, BlocksAndIdsKeepTheirOwnCursors) {
    cMaterialRecord record;
    // -1 is stored and returned like any other id, not treated as an end mark.
    record.AddId(-1);
    record.AddBlock(Block({3, 4}));
    record.AddId(8);
    record.AddBlock(Block({6}));
    EXPECT_EQ(record.GetBlockCount(), 2);
    // The calls below mix ids and blocks differently from the saves. Only the order within each
    // kind matters, because reading one kind does not advance the other.
    const int32_t* first = record.NextBlock();
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[1], 4);
    EXPECT_EQ(record.NextId(), -1);
    EXPECT_EQ(record.NextBlock()[0], 6);
    EXPECT_EQ(record.NextId(), 8);
    record.Rewind();
    // Comparing addresses shows that a rewind hands out the same block again, not a copy. The
    // pointer stays owned by the record.
    EXPECT_EQ(record.NextBlock(), first); // the record keeps its blocks
}

TEST(cMaterialRecordTest, RestoresBeyondTheRecordAreRefused) {
    cMaterialRecord empty;
    Catch<cQLOException>([&] { empty.NextId(); });
    Catch<cQLOException>([&] { empty.NextBlock(); });

    cMaterialRecord used;
    used.AddId(5);
    used.AddBlock(Block({1}));
    // One read of each kind uses up the single entry, so the next read of either must throw. The
    // refusals do no lasting harm: after a rewind the id 5 is available again.
    used.NextId();
    used.NextBlock();
    Catch<cQLOException>([&] { used.NextId(); });
    Catch<cQLOException>([&] { used.NextBlock(); });
    used.Rewind();
    EXPECT_EQ(used.NextId(), 5);

    // A restore request without a record.
    Catch<cQLOException>([] { RequireMaterialRecord(nullptr); });
    // The result refers to the caller's own record, so reads through it move that record's
    // cursors.
    EXPECT_EQ(&RequireMaterialRecord(&used), &used);
}

TEST(cMaterialRecordTest, ABlockOfAnotherLengthIsRefusedWhereItStands) {
    cMaterialRecord record;
    // The second argument records the block's length. Asking for 3 against the stored 2 throws
    // without advancing, so the following call still gets {3, 4} and reads 4 at index 1.
    record.AddBlock(Block({3, 4}), 2);
    record.AddBlock(Block({6}));
    Catch<cQLOException>([&] { record.NextBlock(3); });
    EXPECT_EQ(record.NextBlock(2)[1], 4);
    EXPECT_EQ(record.NextBlock(5)[0], 6); // a block of untold length is not checked
}
