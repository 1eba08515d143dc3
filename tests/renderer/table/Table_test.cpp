// Texture table records: creation, organisations, attributes and release.
#include "CaseName.h"
#include "TableTestSupport.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableSample.h"

namespace {

// Checks table records from creation to release: which set-ups createTable refuses, how pyramids
// are laid out, how attributes are stored and copied, and in what order release runs the format
// operations. The refusals are rows of data for one parameterised test, and the other behaviours
// have a test each on the shared fixture. Tests release the tables they make, refused ones
// included, because TearDown compares the counted memory with its value from SetUp. Tables point
// at the fixture's context_ unless a test passes null or another context on purpose.
struct CreateCase {
    const char* what;
    int32_t access;
    int32_t dataType;
    int32_t format;
    ZvStatus expected;
};

class CreateTableTest : public TableTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateTableTest, RefusesWhatItCannotSetUp) {
    const CreateCase& c = GetParam();
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_, c.access), 0);
    const int32_t resolution[3] = {4, 4, 1};
    // A refused createTable leaves the record alive with its one reference. The caller still owns
    // it, and the release below must answer 0 even though set-up stopped halfway.
    EXPECT_EQ(createTable(table, c.dataType, resolution, c.format, "unused", 0, nullptr),
              c.expected)
        << c.what;
    EXPECT_EQ(releaseTable(table), 0);
}

// GoogleTest needs unique names within a suite, and the names are built from the case texts, so a
// new case needs a text of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateTableTest,
    ::testing::Values(CreateCase{"data type 12", TABLE_IN_MEMORY, 12, ORG_2D,
                                 tableStatus(DATATYPE_NOT_SUPPORTED)},
                      CreateCase{"negative data type", TABLE_IN_MEMORY, -1, ORG_2D,
                                 tableStatus(DATATYPE_NOT_SUPPORTED)},
                      CreateCase{"file format on a memory table", TABLE_IN_MEMORY, TD_RGBA8, 9,
                                 tableStatus(NEEDS_NOT_MEM_RESIDENT)},
                      CreateCase{"organisation 101 on a file table", TABLE_IN_FILE, TD_RGBA8,
                                 ORG_2D, tableStatus(NEEDS_MEM_RESIDENT)},
                      CreateCase{"run-length pyramid", TABLE_IN_MEMORY, TD_SBRUN, ORG_MIPMAP,
                                 tableStatus(NEEDS_NOT_MEM_RESIDENT)},
                      CreateCase{"format 13 on a file table", TABLE_IN_FILE, TD_RGBA8, 13,
                                 tableStatus(FORMAT_NOT_SUPPORTED)},
                      CreateCase{"negative format on a file table", TABLE_IN_FILE, TD_RGBA8, -3,
                                 tableStatus(FORMAT_NOT_SUPPORTED)},
                      CreateCase{"organisation 105", TABLE_IN_MEMORY, TD_RGBA8, 105,
                                 tableStatus(MEMORG_NOT_SUPPORTED)},
                      CreateCase{"GIF is registered and refused", TABLE_IN_FILE, TD_RGBA8, 10,
                                 tableStatus(NOT_SUPPORTED)},
                      CreateCase{"TIFF is registered and refused", TABLE_IN_FILE, TD_RGBA8, 11,
                                 tableStatus(NOT_SUPPORTED)}),
    [](const auto& info) { return caseName(info.param.what); });

TEST_F(TableTest, NewTableIsBare) {
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_, TABLE_IN_FILE), 0);
    EXPECT_EQ(table->header.refCount, 1);
    // Format and sampler stay at -1 until createTable chooses them, because 0 could be mistaken
    // for a real choice.
    EXPECT_EQ(table->format, -1);
    EXPECT_EQ(table->sampleType, -1);
    EXPECT_EQ(table->access, TABLE_IN_FILE);
    EXPECT_EQ(table->context, &context_);
    EXPECT_EQ(releaseTable(table), 0);
    // Null is accepted and answers 0, so cleanup code can release a table that was never made.
    EXPECT_EQ(releaseTable(nullptr), 0);
}

TEST_F(TableTest, PyramidHoldsEveryLevelDownToSideOne) {
    Table* table = memoryTable(TD_RGBA8, ORG_MIPMAP, {256, 64});
    const MipInfo* mip = tableMipInfo(table);
    ASSERT_NE(mip, nullptr);
    // Both sides halve until the shorter one reaches 1: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2 and
    // 4x1. That is 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 = 21844 texels in 7 levels, so the last
    // level is 4 wide and not 1.
    EXPECT_EQ(mip->totalBytes / 4, 21844);
    EXPECT_EQ(tableDataBytes(table), 21844 * 4);
    ASSERT_EQ(mip->levelCount, 7);
    EXPECT_EQ(mip->levels[6].width, 4);
    EXPECT_EQ(mip->levels[6].height, 1);
    // Levels lie back to back, so level 1 starts in bytes where the 256x64 base of 4-byte texels
    // ends.
    EXPECT_EQ(mip->levels[1].offset, 256 * 64 * 4);
    EXPECT_EQ(mip->baseMinDim, 64);
    EXPECT_EQ(mip->currentLevel, 0);
    EXPECT_EQ(table->sampleType, SAMPLE_MIPMAP);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, LevelsAndBiasBelongToPyramids) {
    Table* mipped = memoryTable(TD_RGBA8, ORG_MIPMAP, {8, 8});
    // An 8x8 base has the sides 8, 4, 2 and 1, so levels 0 to 3 are valid; 4 and -1 lie just
    // outside the range on either side.
    const int32_t levels = tableMipInfo(mipped)->levelCount;
    EXPECT_EQ(setTableLevel(mipped, levels), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(setTableLevel(mipped, -1), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(setTableLevel(mipped, levels - 1), 0);
    int32_t level = -1;
    EXPECT_EQ(getTableLevel(mipped, &level), 0);
    EXPECT_EQ(level, levels - 1);
    int32_t size[2] = {0, 0};
    // The answer follows the level selected above: level 3 is 1x1, not the 8x8 of the base.
    EXPECT_EQ(getLevelResolution(mipped, size), 0);
    EXPECT_EQ(size[0], 1);
    EXPECT_EQ(size[1], 1);

    // Both values are exact in binary, so they can be compared with plain equality after the trip
    // through the setter and getter.
    for (const float bias : {0.5f, -0.25f}) {
        EXPECT_EQ(setTableBias(mipped, bias), 0);
        float back = 0.0f;
        EXPECT_EQ(getTableBias(mipped, &back), 0);
        EXPECT_EQ(back, bias);
    }
    // The last bias of the loop is kept as fixed point with 16 fraction bits: -0.25 * 65536 =
    // -16384.
    EXPECT_EQ(tableMipInfo(mipped)->biasFixed, -16384);

    Table* flat = memoryTable(TD_RGBA8, ORG_2D, {8, 8});
    float bias = 0.0f;
    EXPECT_EQ(setTableLevel(flat, 0), tableStatus(TABLE_NOT_MIPPED));
    EXPECT_EQ(getTableLevel(flat, &level), tableStatus(TABLE_NOT_MIPPED));
    EXPECT_EQ(setTableBias(flat, 1.0f), tableStatus(TABLE_NOT_MIPPED));
    EXPECT_EQ(getTableBias(flat, &bias), tableStatus(TABLE_NOT_MIPPED));
    // Unlike the level and bias calls, this one also works without a pyramid and then answers the
    // table's own size.
    EXPECT_EQ(getLevelResolution(flat, size), 0);
    EXPECT_EQ(size[0], 8);
    EXPECT_EQ(releaseTable(flat), 0);
    EXPECT_EQ(releaseTable(mipped), 0);
}

TEST_F(TableTest, NamesAreCutToTheBuffer) {
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {2, 2});
    char buffer[16] = "junk";
    // A table without a name still overwrites the buffer, so the caller reads an empty string and
    // not the old "junk".
    EXPECT_EQ(getTableName(table, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(setTableName(table, "marble"), 0);
    char four[4];
    // Four bytes hold three characters and the terminator: "marble" is cut to "mar" and the string
    // still ends inside the buffer.
    EXPECT_EQ(getTableName(table, four, sizeof four), 0);
    EXPECT_STREQ(four, "mar");
    EXPECT_EQ(setTableName(table, "wood"), 0);
    EXPECT_EQ(getTableName(table, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "wood");
    EXPECT_EQ(setTableName(table, nullptr), 0);
    EXPECT_EQ(table->name, nullptr);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, ResolutionAndAspectCopyOneEntryPerDimension) {
    Table* table = memoryTable(TD_RGBA8, ORG_1D, {5});
    int32_t values[3] = {-1, -1, -1};
    EXPECT_EQ(getTableResolution(table, values), 0);
    // A 1D table writes one entry, so the -1 after it must survive. Callers with a one-element
    // array depend on this.
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], -1);
    const int32_t aspect[3] = {7, 8, 9};
    EXPECT_EQ(setTableAspect(table, aspect), 0);
    EXPECT_EQ(table->aspect[0], 7);
    // The same limit holds for input: the 8 and 9 are ignored and the second aspect stays 0.
    EXPECT_EQ(table->aspect[1], 0);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, ZeroResolutionGetsRowProceduresThatDoNothing) {
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {0, 4});
    RowPos at{0, 0};
    int32_t delivered = -7;
    unsigned char buffer[16] = {};
    EXPECT_EQ(table->getRows(table, &at, 4, &delivered, buffer), 0);
    EXPECT_EQ(table->putRows(table, &at, 4, &delivered, buffer), 0);
    // The calls answer success but leave the count untouched, so a caller cannot rely on delivered
    // being set for an empty table.
    EXPECT_EQ(delivered, -7);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, SamplersOfNewMemoryTables) {
    Table* bytes = memoryTable(TD_BYTE, ORG_1D, {2});
    EXPECT_EQ(bytes->sampleType, SAMPLE_BILINEAR);
    EXPECT_EQ(bytes->sample, s1DByteTbl);
    EXPECT_NE(bytes->flags & TBL_VECTOR, 0u);

    Table* runs = memoryTable(TD_SBRUN, ORG_2D, {2, 2});
    EXPECT_EQ(runs->sample, sampleUnset);
    const float uv[2] = {0.5f, 0.5f};
    float out[4];
    // The slot holds a function even when no sampler fits, so callers may call it without a null
    // check and get a status back.
    EXPECT_EQ(runs->sample(runs, uv, nullptr, out), tableStatus(NOT_SUPPORTED));

    // A three-dimensional table has no sampler; creating it still succeeds.
    Table* cube = memoryTable(TD_RGBA8, ORG_3D, {2, 2, 2});
    EXPECT_EQ(cube->sample, sampleUnset);
    // 2 * 2 * 2 texels of 4 bytes each.
    EXPECT_EQ(tableDataBytes(cube), 32);
    EXPECT_EQ(releaseTable(cube), 0);
    EXPECT_EQ(releaseTable(runs), 0);
    EXPECT_EQ(releaseTable(bytes), 0);
}

TEST_F(TableTest, HugeResolutionsAreRefusedNotWrapped) {
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_, TABLE_IN_MEMORY), 0);
    // 65536 * 65536 * 4 is 2 to the power of 34, which becomes 0 in 32-bit arithmetic. An
    // unchecked product would pass as a tiny allocation.
    const int32_t resolution[3] = {65536, 65536, 1};
    EXPECT_EQ(createTable(table, TD_RGBA8, resolution, ORG_2D, nullptr, 0, nullptr),
              tableStatus(NO_MEMORY));
    EXPECT_EQ(releaseTable(table), 0);

    ASSERT_EQ(newTable(&table, &context_, TABLE_IN_MEMORY), 0);
    // The base level is only 40000 * 4 * 4 = 640000 bytes, so this refusal does not come from the
    // 32-bit wrap of the case above.
    const int32_t wide[3] = {40000, 4, 1};
    EXPECT_EQ(createTable(table, TD_RGBA8, wide, ORG_MIPMAP, nullptr, 0, nullptr),
              tableStatus(NO_MEMORY));
    EXPECT_EQ(releaseTable(table), 0);
}

// Format slots that count their calls, installed by hand on a memory table.
int gFinishes = 0;
// The counters are shared by the tests below, so a test has to zero the ones it reads before it
// uses them.
int gHeaders = 0;
int gCloses = 0;
ZvStatus countFinish(Table*) {
    ++gFinishes;
    return 0;
}
ZvStatus countHeader(Table*) {
    ++gHeaders;
    return 0;
}
ZvStatus failingClose(Table*) {
    ++gCloses;
    return tableStatus(CLOSE_ERROR);
}

TEST_F(TableTest, FlushAndDestroyRunTheFormatOperations) {
    gFinishes = gHeaders = gCloses = 0;
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {2, 2});
    table->finish = countFinish;
    table->writeHeader = countHeader;
    table->close = failingClose;
    EXPECT_EQ(flushTable(table), 0);
    // The finish step depends on TBL_ROWS_WRITTEN, while the header is written by a flush even
    // without rows.
    EXPECT_EQ(gFinishes, 0) << "no rows written, nothing to finish";
    EXPECT_EQ(gHeaders, 1);
    // Setting the flag by hand stands for a row write, so the next flush has something to finish.
    table->flags |= TBL_ROWS_WRITTEN;
    EXPECT_EQ(flushTable(table), 0);
    EXPECT_EQ(gFinishes, 1);
    EXPECT_EQ(flushTable(nullptr), 0);

    // A failing close is answered, and the record is freed all the same.
    EXPECT_EQ(releaseTable(table), tableStatus(CLOSE_ERROR));
    // Release runs the finish step once more before it closes, which makes the second call after
    // the one from the flush.
    EXPECT_EQ(gFinishes, 2);
    EXPECT_EQ(gCloses, 1);
}

TEST_F(TableTest, TablesHeldTwiceAreDestroyedByTheLastRelease) {
    gHeaders = 0;
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {2, 2});
    // The header counter is put in the close slot here, so gHeaders counts closes in this test.
    table->close = countHeader;
    // The count goes from 1 to 2. The first release only lowers it to 1, so reading the record
    // afterwards is still valid; the second closes and frees it.
    takeObject(&table->header);
    EXPECT_EQ(releaseTable(table), 0);
    EXPECT_EQ(gHeaders, 0);
    EXPECT_EQ(table->header.refCount, 1);
    EXPECT_EQ(releaseTable(table), 0);
    EXPECT_EQ(gHeaders, 1);
}

TEST_F(TableTest, TablesWithoutAContextUseTheConstantTables) {
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, nullptr, TABLE_IN_MEMORY), 0);
    const int32_t resolution[3] = {3, 1, 1};
    EXPECT_EQ(createTable(table, TD_RGB8, resolution, ORG_1D, nullptr, 0, nullptr), 0);
    EXPECT_EQ(table->texelSize, 3);
    // Three texels of 3 bytes make 9 bytes, so the row is not padded to a multiple of four.
    EXPECT_EQ(tableDataBytes(table), 9);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, ContextsThatPointAtNoTablesUseTheConstantOnes) {
    // As a context is made before any module points it at its tables, and zeroed.
    TableContext made{};
    made.dataTypeCount = 12;
    made.fileFormatCount = 13;
    for (TableContext* context : {&made, &context_}) {
        // The second pass wipes what SetUp put into the shared context, so it also covers a
        // context whose counts are zero.
        if (context == &context_) context_ = TableContext{};
        Table* table = nullptr;
        ASSERT_EQ(newTable(&table, context, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {2, 2, 1};
        EXPECT_EQ(createTable(table, TD_BUMP, resolution, ORG_2D, nullptr, 0, nullptr), 0);
        EXPECT_EQ(table->texelSize, 8);
        EXPECT_EQ(releaseTable(table), 0);
        const TableContextView view = tableContextView(context);
        // The counts must come from the constant tables: the zeroed context has none of its own to
        // offer.
        EXPECT_EQ(view.formatCount, 13);
        EXPECT_EQ(view.dataTypeCount, 12);
        EXPECT_EQ(view.installProcs, kTableInstallProcs);
    }
}

TEST_F(TableTest, SearchPathIsACopy) {
    char path[] = "textures maps";
    EXPECT_EQ(setSearchPath(&context_, path), 0);
    // Had the context kept the caller's pointer, its path would now begin with the X.
    path[0] = 'X';
    EXPECT_STREQ(context_.searchPath, "textures maps");
    EXPECT_EQ(setSearchPath(&context_, nullptr), 0);
    EXPECT_EQ(context_.searchPath, nullptr);
    EXPECT_EQ(setSearchPath(&context_, "again"), 0);
    // TearDown frees the path once more, so freeing must clear the pointer and accept a path that
    // is already gone.
    EXPECT_EQ(freeSearchPath(&context_), 0);
    EXPECT_EQ(context_.searchPath, nullptr);
}

} // namespace
