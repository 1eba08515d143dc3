// Table caches: keys, entry counts, merging and destruction.
#include <cstring>

#include "TableTestSupport.h"
#include "renderer/table/TableCache.h"

namespace {

// Closes of the tables under test, counted so a test sees which were destroyed.
int gClosed = 0;
ZvStatus countClose(Table*) {
    ++gClosed;
    return 0;
}

// Gives each test an empty cache and a close counter at zero. Cached tables that a test leaves
// behind are released in TearDown, after the test's own checks of gClosed.
class TableCacheTest : public TableTest {
  protected:
    void SetUp() override {
        TableTest::SetUp();
        // The counter is a global and would otherwise carry the closes of an earlier test into
        // this one.
        gClosed = 0;
        ASSERT_EQ(newTableCache(&cache_), 0);
    }
    void TearDown() override {
        // The cache goes before the base fixture is taken down, because its entries may still hold
        // tables made with that fixture.
        EXPECT_EQ(destroyTableCache(cache_), 0);
        TableTest::TearDown();
    }

    // A table whose destruction is counted; the test holds its one reference.
    Table* countedTable() {
        Table* table = memoryTable(TD_RGBA8, ORG_2D, {2, 2});
        table->close = countClose;
        return table;
    }

    TableCache* cache_ = nullptr;
};

TEST_F(TableCacheTest, NewCacheIsEmpty) {
    EXPECT_EQ(cache_->matchMode, 1);
    EXPECT_EQ(countCachedTables(cache_), 0);
    EXPECT_EQ(findCachedTable(cache_, "wood", nullptr), nullptr);
    // A null cache counts as empty, and destroying it succeeds.
    EXPECT_EQ(countCachedTables(nullptr), 0);
    EXPECT_EQ(destroyTableCache(nullptr), 0);
}

TEST_F(TableCacheTest, AddingAKeyAgainReplacesAndReleasesTheFirst) {
    Table* first = countedTable();
    Table* second = countedTable();
    ASSERT_EQ(addCachedTable(cache_, "wood", "scale=2", first), 0);
    // The cache takes a reference of its own, so the caller still has to release the one it holds.
    EXPECT_EQ(first->header.refCount, 2);
    ASSERT_EQ(addCachedTable(cache_, "wood", "scale=2", second), 0);
    // The replaced entry gave its reference back, leaving the test's own; the release below
    // therefore closes the first table.
    EXPECT_EQ(first->header.refCount, 1);
    EXPECT_EQ(countCachedTables(cache_), 1);
    EXPECT_EQ(findCachedTable(cache_, "wood", "scale=2"), second);
    EXPECT_EQ(releaseTable(first), 0);
    EXPECT_EQ(gClosed, 1);
    EXPECT_EQ(releaseTable(second), 0);
    EXPECT_EQ(gClosed, 1) << "the cache still holds the second table";
}

TEST_F(TableCacheTest, AKeyUsedTwiceStaysBehindTheNewEntry) {
    Table* first = countedTable();
    Table* second = countedTable();
    ASSERT_EQ(addCachedTable(cache_, "wood", nullptr, first), 0);
    // The entry now has two users. Adding the same key again takes away one of them, so the entry
    // stays in the list behind the new one.
    ASSERT_EQ(refCachedTable(cache_, "wood", nullptr), 0);
    ASSERT_EQ(addCachedTable(cache_, "wood", nullptr, second), 0);
    EXPECT_EQ(countCachedTables(cache_), 2);
    EXPECT_EQ(findCachedTable(cache_, "wood", nullptr), second);
    EXPECT_EQ(cache_->entries->next->count, 1);
    // An entry holds one reference to its table however many users it counts: the test's and the
    // entry's make 2.
    EXPECT_EQ(first->header.refCount, 2);
    // Releasing the key takes the front entry; the older one shows again.
    EXPECT_EQ(releaseCachedTable(cache_, "wood", nullptr), 0);
    EXPECT_EQ(findCachedTable(cache_, "wood", nullptr), first);
    EXPECT_EQ(releaseTable(first), 0);
    EXPECT_EQ(releaseTable(second), 0);
    // Only the second table is closed: its entry went with the release of the key. The first is
    // still held by the older entry.
    EXPECT_EQ(gClosed, 1);
}

TEST_F(TableCacheTest, AddingTheTableAnEntryHoldsKeepsIt) {
    Table* table = countedTable();
    ASSERT_EQ(addCachedTable(cache_, "sky", nullptr, table), 0);
    EXPECT_EQ(releaseTable(table), 0);
    // The entry holds the sole reference here. If the old entry were released before the new
    // reference was taken, the count would reach zero and the table would be closed while it is
    // being added.
    ASSERT_EQ(addCachedTable(cache_, "sky", nullptr, table), 0);
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(table->header.refCount, 1);
    EXPECT_EQ(findCachedTable(cache_, "sky", nullptr), table);
}

TEST_F(TableCacheTest, NullOptionsAndEmptyOptionsAreDifferentKeys) {
    Table* a = countedTable();
    Table* b = countedTable();
    ASSERT_EQ(addCachedTable(cache_, "wood", nullptr, a), 0);
    EXPECT_EQ(findCachedTable(cache_, "wood", ""), nullptr);
    ASSERT_EQ(addCachedTable(cache_, "wood", "", b), 0);
    EXPECT_EQ(findCachedTable(cache_, "wood", nullptr), a);
    EXPECT_EQ(findCachedTable(cache_, "wood", ""), b);
    // Names are compared with regard to case.
    EXPECT_EQ(findCachedTable(cache_, "Wood", ""), nullptr);
    EXPECT_EQ(countCachedTables(cache_), 2);
    EXPECT_EQ(releaseTable(a), 0);
    EXPECT_EQ(releaseTable(b), 0);
}

TEST_F(TableCacheTest, MissingKeysAndArguments) {
    Table* table = countedTable();
    EXPECT_EQ(releaseCachedTable(cache_, "absent", nullptr), tableStatus(FAILURE));
    EXPECT_EQ(releaseCachedTable(cache_, nullptr, nullptr), tableStatus(FAILURE));
    EXPECT_EQ(releaseCachedTable(nullptr, "absent", nullptr), tableStatus(FAILURE));
    // A null argument answers plain 1, while a key that is not found answers the FAILURE status.
    // Callers that compare with one value miss the other.
    EXPECT_EQ(refCachedTable(cache_, nullptr, nullptr), 1);
    EXPECT_EQ(refCachedTable(nullptr, "absent", nullptr), 1);
    EXPECT_EQ(refCachedTable(cache_, "absent", nullptr), tableStatus(FAILURE));
    EXPECT_EQ(addCachedTable(cache_, "x", nullptr, nullptr), tableStatus(FAILURE));
    EXPECT_EQ(addCachedTable(cache_, nullptr, nullptr, table), tableStatus(FAILURE));
    EXPECT_EQ(addCachedTable(nullptr, "x", nullptr, table), tableStatus(FAILURE));
    EXPECT_EQ(findCachedTable(cache_, nullptr, nullptr), nullptr);
    EXPECT_EQ(mergeTableCache(nullptr, cache_), tableStatus(FAILURE));
    EXPECT_EQ(mergeTableCache(cache_, cache_), tableStatus(FAILURE));
    // The refused adds above must not have taken a reference.
    EXPECT_EQ(table->header.refCount, 1);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableCacheTest, ReleasingTheLastUserReleasesTheTable) {
    Table* table = countedTable();
    ASSERT_EQ(addCachedTable(cache_, "map", nullptr, table), 0);
    EXPECT_EQ(releaseTable(table), 0);
    // The entry now counts two users, so the first release below only lowers the count; the second
    // removes the entry and closes the table.
    ASSERT_EQ(refCachedTable(cache_, "map", nullptr), 0);
    EXPECT_EQ(releaseCachedTable(cache_, "map", nullptr), 0);
    EXPECT_EQ(gClosed, 0);
    EXPECT_EQ(releaseCachedTable(cache_, "map", nullptr), 0);
    EXPECT_EQ(gClosed, 1);
    EXPECT_EQ(countCachedTables(cache_), 0);
}

TEST_F(TableCacheTest, MergingAFrameCacheHoldsTheTableOncePerCache) {
    TableCache* frame = nullptr;
    ASSERT_EQ(newTableCache(&frame), 0);
    Table* map = countedTable();
    ASSERT_EQ(addCachedTable(frame, "qlo0001", nullptr, map), 0);
    EXPECT_EQ(releaseTable(map), 0);
    ASSERT_EQ(mergeTableCache(frame, cache_), 0);
    // The test has given up its reference, so the two are one for each cache.
    EXPECT_EQ(map->header.refCount, 2);
    EXPECT_EQ(cache_->entries->count, 1);
    EXPECT_EQ(countCachedTables(frame), 1);
    // Merging again replaces the caller's entry; the count per cache stays one.
    ASSERT_EQ(mergeTableCache(frame, cache_), 0);
    // The second merge takes a new reference for the new entry and returns that of the replaced
    // one, so the total is unchanged.
    EXPECT_EQ(map->header.refCount, 2);
    EXPECT_EQ(countCachedTables(cache_), 1);
    EXPECT_EQ(destroyTableCache(frame), 0);
    EXPECT_EQ(map->header.refCount, 1);
    EXPECT_EQ(gClosed, 0);
}

TEST_F(TableCacheTest, MergingKeepsTheListOrderOfTheSource) {
    TableCache* frame = nullptr;
    ASSERT_EQ(newTableCache(&frame), 0);
    Table* a = countedTable();
    Table* b = countedTable();
    ASSERT_EQ(addCachedTable(frame, "a", nullptr, a), 0);
    ASSERT_EQ(addCachedTable(frame, "b", nullptr, b), 0);
    ASSERT_EQ(mergeTableCache(frame, cache_), 0);
    // The walk is rewound before the first name is asked for. The names arrive as a, b, the order
    // in which they were added to the frame cache, and null marks the end.
    rewindTableCache(cache_);
    EXPECT_STREQ(nextCachedTableName(cache_), "a");
    EXPECT_STREQ(nextCachedTableName(cache_), "b");
    EXPECT_EQ(nextCachedTableName(cache_), nullptr);
    EXPECT_EQ(destroyTableCache(frame), 0);
    EXPECT_EQ(releaseTable(a), 0);
    EXPECT_EQ(releaseTable(b), 0);
}

TEST_F(TableCacheTest, DestroyingACacheReleasesEntriesHeldTwice) {
    TableCache* cache = nullptr;
    ASSERT_EQ(newTableCache(&cache), 0);
    Table* once = countedTable();
    Table* twice = countedTable();
    ASSERT_EQ(addCachedTable(cache, "once", nullptr, once), 0);
    ASSERT_EQ(addCachedTable(cache, "twice", "o", twice), 0);
    ASSERT_EQ(refCachedTable(cache, "twice", "o"), 0);
    EXPECT_EQ(releaseTable(once), 0);
    EXPECT_EQ(releaseTable(twice), 0);
    EXPECT_EQ(gClosed, 0);
    // Destruction does not wait for the user counts: the entry with two users is released as well,
    // and its table is closed once, which makes 2 closes and not 3.
    EXPECT_EQ(destroyTableCache(cache), 0);
    EXPECT_EQ(gClosed, 2);
}

TEST_F(TableCacheTest, ManyEntriesGrowThePool) {
    std::vector<Table*> tables;
    for (int i = 0; i < 45; ++i) {
        Table* t = countedTable();
        // The name is a temporary string that is gone after this statement, so the lookup at the
        // end relies on the cache having kept its own copy.
        ASSERT_EQ(addCachedTable(cache_, ("t" + std::to_string(i)).c_str(), nullptr, t), 0);
        EXPECT_EQ(releaseTable(t), 0);
        // The test's references are already released; these pointers stay valid because the cache
        // holds the tables.
        tables.push_back(t);
    }
    EXPECT_EQ(countCachedTables(cache_), 45);
    EXPECT_EQ(findCachedTable(cache_, "t7", nullptr), tables[7]);
}

} // namespace

#include "renderer/system/ModuleVersion.h"
#include "renderer/table/ZbTableVer.h"

namespace {

TEST_F(TableTest, ZbTableVersionIsTwoSevenThreeWithoutDateOrText) {
    ModuleVersion record;
    // The record is filled with a non-zero byte first, so a field that ZbTableVer leaves unset
    // cannot pass for an empty string or a right number.
    std::memset(&record, 0x55, sizeof record);
    EXPECT_EQ(ZbTableVer(&record), &record);
    EXPECT_EQ(record.major, 2);
    EXPECT_EQ(record.minor, 7);
    EXPECT_EQ(record.patch, 3);
    EXPECT_STREQ(record.date, "");
    EXPECT_STREQ(record.text, "");
}

} // namespace
