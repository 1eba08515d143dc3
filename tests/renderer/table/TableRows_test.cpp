// Row transfers of memory tables, run-length memory rows, run records and row order.
#include <cstring>

#include "TableTestSupport.h"
#include "renderer/table/TableRows.h"

namespace {

::testing::AssertionResult sameRun(const SBRun& a, const SBRun& b) {
    // Compares the length and all four channels, so runs of one colour but different lengths count
    // as different.
    if (a.count == b.count && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
        return ::testing::AssertionSuccess();
    // Prints both runs, so a failed check shows the values and not just false.
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(a) << " differs from " << ::testing::PrintToString(b);
}

// Red and blue together cover 3 + 1 = 4 texels, one full row of the 4-wide table used below.
constexpr SBRun kRed{3, 255, 0, 0, 255};
constexpr SBRun kBlue{1, 0, 0, 255, 255};
// Fills a row of four on its own, so each row ends on a run boundary.
constexpr SBRun kGreen{4, 0, 255, 0, 255};

TEST_F(TableTest, MemoryRowsCopyRowMajorRuns) {
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {4, 4});
    // Each texel holds its own index, so a value read back tells where it came from.
    uint32_t texels[16];
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = i;
    RowPos at{0, 0};
    int32_t n = 0;
    // One transfer of 16 from the origin fills all four rows: a count may run across row ends.
    ASSERT_EQ(table->putRows(table, &at, 16, &n, texels), 0);
    EXPECT_EQ(n, 16);

    uint32_t read[6] = {};
    // (2, 1) is index 2 + 1 * 4 = 6. The six texels 6 to 11 take the end of row 1 and all of row
    // 2.
    at = RowPos{2, 1};
    ASSERT_EQ(getRows2D(table, &at, 6, &n, read), 0);
    EXPECT_EQ(n, 6);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(read[i], 6 + i);

    // The one-dimensional form addresses through x alone.
    at = RowPos{3, 3};
    // Were y counted, the start would be index 15 and the second texel would lie outside the
    // table.
    ASSERT_EQ(getRows1D(table, &at, 2, &n, read), 0);
    EXPECT_EQ(read[0], 3u);
    EXPECT_EQ(read[1], 4u);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, TransfersOutsideTheTexelsAreRefused) {
    Table* table = memoryTable(TD_RGBA8, ORG_2D, {4, 4});
    uint32_t buffer[20] = {};
    struct Case {
        RowPos at;
        int32_t count;
    };
    // The limit is the end of the table, not of a row: (3, 3) is index 15, so one texel fits and
    // two do not. (0, 4) is index 16, just past the end.
    for (const Case& c : {Case{{0, 0}, 17}, Case{{3, 3}, 2}, Case{{-1, 0}, 1}, Case{{0, -1}, 1},
                          Case{{0, 4}, 1}, Case{{0, 0}, -1}}) {
        // The 99 shows that a refused read still sets the count to zero.
        int32_t n = 99;
        EXPECT_EQ(table->getRows(table, &c.at, c.count, &n, buffer), tableStatus(INVALID_ARGUMENT));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(table->putRows(table, &c.at, c.count, &n, buffer), tableStatus(INVALID_ARGUMENT));
    }
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, PyramidRowsAddressTheCurrentLevel) {
    Table* table = memoryTable(TD_RGBA8, ORG_MIPMAP, {8, 8});
    ASSERT_EQ(setTableLevel(table, 1), 0);
    const MipInfo* mip = tableMipInfo(table);
    // Level 0 takes 8 * 8 texels of 4 bytes, so level 1 starts at byte 256.
    ASSERT_EQ(mip->levels[1].offset, 8 * 8 * 4);
    const uint32_t texel = 0xA1B2C3D4u;
    RowPos at{1, 1};
    int32_t n = 0;
    ASSERT_EQ(table->putRows(table, &at, 1, &n, &texel), 0);
    uint32_t stored = 0;
    // Level 1 is 4 texels wide, so (1, 1) is its texel 5, at byte 256 + 20. With the base width of
    // 8 the row step would be wrong.
    std::memcpy(&stored, table->data + mip->levels[1].offset + (1 + 4) * 4, 4);
    EXPECT_EQ(stored, texel);
    // The last level is one texel: a second one is outside it.
    ASSERT_EQ(setTableLevel(table, 3), 0);
    at = RowPos{0, 0};
    // The source is a single value, so the count has to be refused before a second texel is read
    // from it.
    EXPECT_EQ(table->putRows(table, &at, 2, &n, &texel), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, RunRowsAreWrittenInOrder) {
    Table* table = memoryTable(TD_SBRUN, ORG_2D, {4, 3});
    const SBRun row0[2] = {kRed, kBlue};
    RowPos at{0, 0};
    int32_t taken = 0;
    // The count passed in is in runs, but the count handed back is in texels: two runs cover 3 + 1
    // = 4.
    ASSERT_EQ(table->putRows(table, &at, 2, &taken, row0), 0);
    EXPECT_EQ(taken, 4);

    // Nothing is read past what was written, and reading moves no mark.
    SBRun runs[4];
    // Reading works the other way round: the request is in texels and the result is in runs.
    int32_t delivered = 0;
    at = RowPos{0, 1};
    EXPECT_NE(table->getRows(table, &at, 4, &delivered, runs), 0);
    // (0, 2) is texel 8 while writing has reached texel 4, so this write would leave a gap.
    at = RowPos{0, 2};
    EXPECT_EQ(table->putRows(table, &at, 1, &taken, &kGreen), tableStatus(SEQUENTIAL_WRITE_ONLY));

    at = RowPos{0, 1};
    // Texel 4 is exactly where the last successful write ended, so this one is accepted and the
    // end moves to 8.
    ASSERT_EQ(table->putRows(table, &at, 1, &taken, &kGreen), 0);
    EXPECT_EQ(taken, 4);
    at = RowPos{1, 0};
    // Texel 1 lies inside the red run of texels 0 to 2, and a write may not split a stored run.
    EXPECT_EQ(table->putRows(table, &at, 1, &taken, &kGreen), tableStatus(PARTIAL_SBRUN));

    struct ReadCase {
        RowPos at;
        int32_t count;
        std::vector<SBRun> expected;
    };
    // Runs are cut to the request at both ends. From texel 1, three texels give two of red and one
    // of blue; (2, 1) is texel 6, inside green, and gives a green run of one.
    const ReadCase cases[] = {
        {{1, 0}, 2, {{2, 255, 0, 0, 255}}}, {{1, 0}, 3, {{2, 255, 0, 0, 255}, kBlue}},
        {{0, 0}, 4, {kRed, kBlue}},         {{3, 0}, 1, {kBlue}},
        {{0, 0}, 8, {kRed, kBlue, kGreen}}, {{2, 1}, 1, {{1, 0, 255, 0, 255}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.at.x << "," << c.at.y << " count " << c.count);
        ASSERT_EQ(table->getRows(table, &c.at, c.count, &delivered, runs), 0);
        // Stops on a wrong run count, since the loop below indexes by the expected size.
        ASSERT_EQ(delivered, static_cast<int32_t>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(sameRun(runs[i], c.expected[i])) << "run " << i;
    }
    // Two rows of four were taken; the refused writes and the reads left the mark alone.
    EXPECT_EQ(table->runIndex[RUN_INDEX_HIGH_WATER], 8);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, RunWritesThatWouldOverflowTheTableAreRefused) {
    Table* table = memoryTable(TD_SBRUN, ORG_1D, {2});
    const SBRun three[3] = {{1, 1, 1, 1, 1}, {1, 2, 2, 2, 2}, {1, 3, 3, 3, 3}};
    RowPos at{0, 0};
    int32_t taken = 0;
    // Three runs of one texel need three places and the table has two. The whole write is refused,
    // and the same start then accepts two.
    EXPECT_EQ(table->putRows(table, &at, 3, &taken, three), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(table->putRows(table, &at, 2, &taken, three), 0);
    EXPECT_EQ(taken, 2);
    // Position 2 follows the written texels in order, but no room is left there.
    at = RowPos{2, 0};
    EXPECT_EQ(table->putRows(table, &at, 1, &taken, three), tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableTest, TexelsBecomeRunsAndEqualRunsMerge) {
    const uint8_t p[4] = {10, 20, 30, 40};
    // Differs from p in alpha alone, so alpha has to take part in the comparison.
    const uint8_t q[4] = {10, 20, 30, 41};
    uint8_t texels[16];
    std::memcpy(texels, p, 4);
    std::memcpy(texels + 4, p, 4);
    std::memcpy(texels + 8, q, 4);
    std::memcpy(texels + 12, p, 4);
    SBRun runs[4];
    int32_t count = 0;
    EXPECT_EQ(rgba2sbrun(texels, 4, runs, &count), 0);
    // p, p, q, p gives three runs: the last p equals the first colour but is not next to it, so it
    // stays apart.
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(sameRun(runs[0], SBRun{2, 10, 20, 30, 40}));
    EXPECT_TRUE(sameRun(runs[1], SBRun{1, 10, 20, 30, 41}));
    EXPECT_TRUE(sameRun(runs[2], SBRun{1, 10, 20, 30, 40}));

    const uint8_t rgb[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(rgb2sbrun(rgb, 3, runs, &count), 0);
    ASSERT_EQ(count, 2);
    // Three-byte texels carry no alpha, and their runs get 255.
    EXPECT_TRUE(sameRun(runs[0], SBRun{2, 1, 2, 3, 255}));
    EXPECT_TRUE(sameRun(runs[1], SBRun{1, 4, 5, 6, 255}));

    SBRun merge[3] = {{2, 10, 20, 30, 40}, {1, 10, 20, 30, 40}, {1, 10, 20, 30, 41}};
    // The count goes in as 3 and comes back as 2; the array is packed in place, with the lengths 2
    // + 1 added to 3.
    count = 3;
    EXPECT_EQ(compactSBrun(merge, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(sameRun(merge[0], SBRun{3, 10, 20, 30, 40}));
    EXPECT_TRUE(sameRun(merge[1], SBRun{1, 10, 20, 30, 41}));
}

// Tables for the row order: access and flags are all it reads.
Table orderTable(int32_t access, uint32_t flags) {
    // Value initialisation clears the other fields, so nothing undefined reaches the order check.
    Table t{};
    t.access = access;
    t.flags = flags;
    return t;
}

TEST_F(TableTest, BottomUpAndSequentialFilesAreWalkedInFileOrder) {
    const uint32_t up = TBL_BOTTOM_UP;
    struct Case {
        const char* what;
        Table a;
        Table b;
        ZvStatus status;
        int32_t lastToFirst;
    };
    // In each case a is the source and b the destination. A bottom-up destination asks for last to
    // first; a bottom-up source does so alone only when it must be read sequentially. A run-length
    // source keeps first to last even against a bottom-up destination.
    const Case cases[] = {
        {"two memory tables", orderTable(0, 0), orderTable(0, 0), 0, 0},
        {"both bottom-up files", orderTable(2, up), orderTable(2, up), 0, 1},
        {"top-down wins over bottom-up", orderTable(2, up | TBL_TOP_DOWN), orderTable(0, 0), 0, 0},
        {"a bottom-up source read in any order", orderTable(2, up), orderTable(0, 0), 0, 0},
        {"a bottom-up destination", orderTable(0, 0), orderTable(2, up), 0, 1},
        {"sequential read into sequential write", orderTable(2, up | TBL_SEQ_READ),
         orderTable(0, TBL_SEQ_WRITE), tableStatus(SEQUENTIAL_WRITE_ONLY), 1},
        {"a sequential bottom-up source", orderTable(2, up | TBL_SEQ_READ), orderTable(0, 0), 0, 1},
        {"a run-length source", orderTable(0, TBL_RUNS), orderTable(2, up), 0, 0},
        {"a write-sequential bottom-up destination", orderTable(0, 0),
         orderTable(2, up | TBL_SEQ_WRITE), 0, 1},
    };
    for (const Case& c : cases) {
        // Starts at -1 to show that the order is written in each case, including the one that
        // returns an error.
        int32_t lastToFirst = -1;
        EXPECT_EQ(rowOrder(&c.a, true, &c.b, false, &lastToFirst), c.status) << c.what;
        EXPECT_EQ(lastToFirst, c.lastToFirst) << c.what;
    }
}

} // namespace
