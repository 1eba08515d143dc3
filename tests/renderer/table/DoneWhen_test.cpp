// Table set-up details not covered elsewhere: the element size of every data
// type, and the file mode whose rows and texel memory are not supported.
#include "TableTestSupport.h"
#include "renderer/table/TableRows.h"

namespace {

// Every data code 0 to 11 is accepted and takes its element size, whether or
// not anything can sample it.
TEST_F(TableTest, EveryDataTypeTakesItsElementSize) {
    const int32_t sizes[TD_COUNT] = {4, 8, 6, 1, 2, 4, 4, 8, 8, 4, 8, 3};
    for (int32_t type = 0; type < TD_COUNT; ++type) {
        Table* table = nullptr;
        ASSERT_EQ(newTable(&table, &context_, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {3, 2, 1};
        EXPECT_EQ(createTable(table, type, resolution, ORG_2D, nullptr, 0, nullptr), 0) << type;
        EXPECT_EQ(table->texelSize, sizes[type]) << type;
        if (type != TD_SBRUN) {
            EXPECT_EQ(tableDataBytes(table), 6 * sizes[type]) << type;
        }
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Access mode 1 is a file mode whose row procedures and texel memory are
// refused; an access value beyond the three is no organisation at all.
TEST_F(TableTest, FileModeOneRefusesRowsAndMemory) {
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_, TABLE_FILE_MODE1), 0);
    table->dataType = TD_RGBA8;
    table->texelSize = 4;
    table->lastDim = 1;
    table->resolution[0] = 2;
    table->resolution[1] = 2;
    uint32_t texels[4] = {};
    const RowPos at{0, 0};
    int32_t n = 0;
    EXPECT_EQ(getRows1D(table, &at, 1, &n, texels), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(getRows2D(table, &at, 1, &n, texels), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(putRows1D(table, &at, 1, &n, texels), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(putRows2D(table, &at, 1, &n, texels), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(initTable(table), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(table->data, nullptr);
    table->access = 3;
    EXPECT_EQ(initTable(table), tableStatus(MEMORG_NOT_SUPPORTED));
    table->access = TABLE_IN_FILE;
    EXPECT_EQ(initTable(table), 0);
    EXPECT_EQ(table->data, nullptr);
    EXPECT_EQ(releaseTable(table), 0);
}

} // namespace
