// Out-of-memory paths of the texture tables: memory tables, the table cache
// and a round trip through a table file answer the table module's
// out-of-memory status and keep nothing.
#include <cstring>

#include "FileTableSupport.h"
#include "renderer/system/AllocFailSweep.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/TableCache.h"

namespace {

// Runs whole table workflows under sweepAllocFailures, which gets the status expected on failure,
// an attempt and a clean-up for success. An attempt chains its steps on status, so the first
// failure skips the rest, and it then releases whatever it had made before returning. The clean-up
// callback releases only what a successful attempt leaves behind. The tables or cache it needs are
// therefore declared outside the callbacks and captured by reference.
class TableOutOfMemory : public TableTest {
  protected:
    ScratchDir dir_;
};

TEST_F(TableOutOfMemory, MemoryTable) {
    Table* table = nullptr;
    sweepAllocFailures(
        tableStatus(NO_MEMORY),
        [&] {
            ZvStatus status = newTable(&table, &context_, TABLE_IN_MEMORY);
            const int32_t resolution[3] = {4, 4, 1};
            if (status == 0)
                status = createTable(table, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr);
            // newTable may have worked and createTable failed, so the pointer is tested as well as
            // the status.
            if (status != 0 && table != nullptr) releaseTable(table);
            return status;
        },
        [&] { releaseTable(table); });
}

TEST_F(TableOutOfMemory, CacheOfTwoTables) {
    TableCache* cache = nullptr;
    sweepAllocFailures(
        tableStatus(NO_MEMORY),
        [&] {
            ZvStatus status = newTableCache(&cache);
            if (status != 0) return status;
            for (const char* name : {"wall", "floor"}) {
                Table* table = nullptr;
                status = newTable(&table, &context_, TABLE_IN_MEMORY);
                if (status != 0) break;
                status = addCachedTable(cache, name, "repeat=1", table);
                // The test gives up its own hold whether or not the add worked. A table that was
                // added must stay alive through the cache, as the later lookup of "floor" expects.
                releaseTable(table);
                if (status != 0) break;
            }
            // Destroying the cache also covers a failure on the second name, when "wall" is
            // already in it.
            if (status != 0) destroyTableCache(cache);
            return status;
        },
        [&] {
            EXPECT_NE(findCachedTable(cache, "floor", "repeat=1"), nullptr);
            destroyTableCache(cache);
        });
}

TEST_F(TableOutOfMemory, RoundTripThroughATableFile) {
    const int32_t w = 5, h = 3;
    for (const int32_t format : {FMT_TGA, FMT_OWN_RGBA}) {
        SCOPED_TRACE(format);
        const std::string path = dir_.file(format == FMT_TGA ? "trip.tga" : "trip.zbt");
        Table* back = nullptr;
        sweepAllocFailures(
            tableStatus(NO_MEMORY),
            [&] {
                Table* source = nullptr;
                Table* file = nullptr;
                // Cleared on each run, because a run that fails before newTable would otherwise
                // release the pointer left by an earlier one.
                back = nullptr;
                ZvStatus status = newTable(&source, &context_, TABLE_IN_MEMORY);
                const int32_t resolution[3] = {w, h, 1};
                if (status == 0)
                    status = createTable(source, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr);
                if (status == 0) {
                    std::memset(source->data, 0x5A, size_t{w} * h * 4);
                    file = makeFileTable(&context_, TD_RGBA8, w, h, format, path, nullptr, &status);
                }
                if (status == 0) status = copyTable(source, file, nullptr);
                if (status == 0) status = flushTable(file);
                // Tested by pointer and not by status, since makeFileTable can return a table
                // along with a failure. Releasing it here also finishes the file before it is
                // opened again.
                if (file != nullptr) releaseTable(file);
                // Without this a failed write would reach the release at the end with a table
                // already released.
                file = nullptr;
                if (status == 0) file = openFileTable(&context_, TD_RGBA8, path, "", &status);
                if (status == 0) status = newTable(&back, &context_, TABLE_IN_MEMORY);
                if (status == 0)
                    status = createTable(back, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr);
                if (status == 0) status = copyTable(file, back, nullptr);
                if (file != nullptr) releaseTable(file);
                if (source != nullptr) releaseTable(source);
                if (status != 0 && back != nullptr) releaseTable(back);
                return status;
            },
            [&] {
                // The source was filled with this byte, so it shows that texels really made the
                // trip through the file.
                EXPECT_EQ(back->data[0], 0x5A);
                releaseTable(back);
            });
    }
}

// The pyramid builder's work buffer and the copy's level-row buffer answer
// the bare code; everything else carries the module's category.
TEST_F(TableOutOfMemory, PyramidsMadeAndCopied) {
    Table* first = nullptr;
    Table* second = nullptr;
    sweepAllocFailures(
        {tableStatus(NO_MEMORY), NO_MEMORY},
        [&] {
            Table* source = nullptr;
            // Both are cleared before anything can fail, so the failure branch releases only
            // tables made in this run.
            first = second = nullptr;
            ZvStatus status = newTable(&source, &context_, TABLE_IN_MEMORY);
            const int32_t resolution[3] = {8, 8, 1};
            if (status == 0)
                status = createTable(source, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr);
            if (status == 0) std::memset(source->data, 0x33, 8 * 8 * 4);
            if (status == 0) status = newTable(&first, &context_, TABLE_IN_MEMORY);
            if (status == 0) status = img2txr(source, first, nullptr, 0, nullptr);
            if (status == 0) status = newTable(&second, &context_, TABLE_IN_MEMORY);
            // Built from the same source as the first, so the two pyramids have matching levels
            // and copyTable can copy one onto the other.
            if (status == 0) status = img2txr(source, second, nullptr, 0, nullptr);
            if (status == 0) status = copyTable(first, second, nullptr);
            if (source != nullptr) releaseTable(source);
            if (status != 0) {
                if (first != nullptr) releaseTable(first);
                if (second != nullptr) releaseTable(second);
            }
            return status;
        },
        [&] {
            releaseTable(first);
            releaseTable(second);
        });
}

} // namespace
