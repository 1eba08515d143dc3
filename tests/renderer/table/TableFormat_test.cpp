// The format registry, detection of a file's format, opening along the search
// path, and file tables driven through a small format of the test's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "TableTestSupport.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableCache.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableSample.h"

namespace {

// ---- A small format of the test's own: "TS", width, height, then RGBA texels top-down.

struct TestFormatState {
    // -1 while no file is open; testClose closes the descriptor only from 0 up.
    int fd;
    MipInfo mip; // two levels when the table is opened as an own pyramid
};

// What the format's procedures were called with and how often. An openMode of 0 means testOpen has
// not run, as the tests open with other modes where they rely on this.
struct TestFormatLog {
    int32_t openMode = 0;
    std::string openOptions;
    int finishes = 0;
    int headersWritten = 0;
    int closes = 0;
};
TestFormatLog gLog;

ZvStatus testOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                  const char* options) {
    gLog.openMode = mode;
    gLog.openOptions = options != nullptr ? options : "(null)";
    // The state is attached to the table before the file is opened, so that after a failed open
    // testClose still finds it and frees it.
    auto* state = static_cast<TestFormatState*>(allocBytes(sizeof(TestFormatState)));
    if (state == nullptr) return tableStatus(NO_MEMORY);
    // allocBytes runs no constructor, so the descriptor is set at once; a later failure then finds
    // -1 and not a stray number.
    state->fd = -1;
    table->formatState = state;
    int32_t fd = -1;
    const ZvStatus status = openTableFile(fileName, mode, searchPath, &fd);
    state->fd = fd;
    return status;
}

ZvStatus testReadHeader(Table* table) {
    auto* state = static_cast<TestFormatState*>(table->formatState);
    unsigned char header[4];
    // pread takes an explicit offset, so header and row reads do not disturb each other through a
    // shared file position.
    if (::pread(state->fd, header, 4, 0) != 4) return tableStatus(READ_ERROR);
    if (header[0] != 'T' || header[1] != 'S') return tableStatus(BAD_FILE);
    // The header has no aspect of its own, so it is set to the resolution.
    // StatsTableReadsTheHeaderOnly relies on this when an option replaces it.
    table->resolution[0] = table->aspect[0] = header[2];
    table->resolution[1] = table->aspect[1] = header[3];
    // The same file serves as a pyramid when it is opened under this format. formatExtra points
    // into the state, so it must not be used after testClose has freed that.
    if (table->format == FMT_OWN_MIP) {
        state->mip = MipInfo{};
        state->mip.levelCount = 2;
        table->flags |= TBL_MIPPED;
        table->formatExtra = &state->mip;
    }
    return setTableName(table, "tst");
}

ZvStatus testWriteHeader(Table* table) {
    ++gLog.headersWritten;
    auto* state = static_cast<TestFormatState*>(table->formatState);
    // Each dimension gets one byte, so test tables can be at most 255 texels wide or high.
    const unsigned char header[4] = {'T', 'S', static_cast<unsigned char>(table->resolution[0]),
                                     static_cast<unsigned char>(table->resolution[1])};
    return ::pwrite(state->fd, header, 4, 0) == 4 ? 0 : tableStatus(WRITE_ERROR);
}

// Rows lie packed behind the 4-byte header. In a table 3 wide, texel (2, 0) is at 4 + 2 x 4 = 12
// and (0, 1) at 4 + 3 x 4 = 16.
off_t texelOffset(const Table* table, const RowPos* at) {
    return 4 + static_cast<off_t>(at->x + at->y * table->resolution[0]) * 4;
}

// Since rows are packed, a count may run on past the end of a row into the next. A short read
// answers READ_ERROR but still reports the whole texels that arrived.
ZvStatus testReadRows(Table* table, const RowPos* at, int32_t count, int32_t* delivered,
                      void* buffer) {
    auto* state = static_cast<TestFormatState*>(table->formatState);
    const ssize_t n =
        ::pread(state->fd, buffer, static_cast<size_t>(count) * 4, texelOffset(table, at));
    *delivered = n > 0 ? static_cast<int32_t>(n / 4) : 0;
    return n == count * 4 ? 0 : tableStatus(READ_ERROR);
}

ZvStatus testWriteRows(Table* table, const RowPos* at, int32_t count, int32_t* taken,
                       const void* buffer) {
    auto* state = static_cast<TestFormatState*>(table->formatState);
    const ssize_t n =
        ::pwrite(state->fd, buffer, static_cast<size_t>(count) * 4, texelOffset(table, at));
    *taken = n > 0 ? static_cast<int32_t>(n / 4) : 0;
    return n == count * 4 ? 0 : tableStatus(WRITE_ERROR);
}

// Rows go to the file at once, so nothing is left to write here; the call is only counted.
ZvStatus testFinish(Table*) {
    ++gLog.finishes;
    return 0;
}

ZvStatus testClose(Table* table) {
    auto* state = static_cast<TestFormatState*>(table->formatState);
    // Once the state is gone a further close does nothing and is not counted. The tests use this
    // to tell a close made by OpenTable from one made by releaseTable.
    if (state == nullptr) return 0;
    ++gLog.closes;
    if (state->fd >= 0) ::close(state->fd);
    freeBytes(state);
    table->formatState = nullptr;
    return 0;
}

// Accepts RGBA8, RGB8 and bump data for whichever registry entry it stands in, so opening a bump
// format as colour passes here and has to be refused by the caller.
ZvStatus installTestFormat(Table* table) {
    if (table->dataType != TD_RGBA8 && table->dataType != TD_BUMP && table->dataType != TD_RGB8)
        return tableStatus(NOT_SUPPORTED);
    return registerTableFormat(table, testReadRows, testWriteRows, testFinish, testOpen,
                               testReadHeader, testWriteHeader, testClose);
}

std::vector<unsigned char> testFile(unsigned char width, unsigned char height) {
    std::vector<unsigned char> bytes = {'T', 'S', width, height};
    // A byte's value is its offset behind the header: texel i starts with 4 x i, so texel 2 starts
    // with 8.
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
            bytes.push_back(static_cast<unsigned char>(i * 4 + c));
    return bytes;
}

// An own-file header of the given type code in this system's or the other byte order.
std::vector<unsigned char> ownHeader(int16_t type, bool swapped, size_t size = 1024) {
    std::vector<unsigned char> bytes(size, 0);
    const unsigned char magic[4] = {0x80, 0xE8, 0x00, 0x00};
    for (int i = 0; i < 4; ++i)
        bytes[i] = swapped ? magic[3 - i] : magic[i];
    // Short images used for truncated files have no room for the type code, so it is left out for
    // them.
    if (size > 169) {
        // The code is a 16-bit field: type 22 is stored as 16 00, and as 00 16 in the other order.
        bytes[168] = static_cast<unsigned char>(swapped ? (type >> 8) : (type & 0xFF));
        bytes[169] = static_cast<unsigned char>(swapped ? (type & 0xFF) : (type >> 8));
    }
    return bytes;
}

const std::vector<unsigned char> kBmpBytes = {'B', 'M', 0, 0, 0, 0, 0, 0};

// A context whose TGA and bump-pyramid entries install the test's format.
class TableFormatTest : public TableTest {
  protected:
    void SetUp() override {
        TableTest::SetUp();
        gLog = TestFormatLog{};
        // The real procedures are copied first and three entries are replaced in the copy, so the
        // shared registry stays unchanged for other tests.
        for (int32_t i = 0; i < TABLE_FORMAT_COUNT; ++i)
            installs_[i] = kTableInstallProcs[i];
        installs_[FMT_TGA] = installTestFormat;
        installs_[FMT_OWN_BUMP] = installTestFormat;
        installs_[FMT_OWN_MIP] = installTestFormat;
        // context_ keeps the real formats, so a test chooses between them and the test format by
        // the context it passes.
        testContext_ = context_;
        // The context keeps a pointer to the fixture's array, so tables made with it must be
        // released before the fixture ends.
        testContext_.installProcs = installs_;
    }
    void TearDown() override {
        // This runs after every test, including those that set no search path.
        freeSearchPath(&testContext_);
        TableTest::TearDown();
    }

    // Returns a table not yet bound to a file; OpenTable or createTable does that, and the test
    // releases it in either case.
    Table* fileTable(TableContext* context) {
        Table* table = nullptr;
        EXPECT_EQ(newTable(&table, context, TABLE_IN_FILE), 0);
        return table;
    }

    TableInstallProc installs_[TABLE_FORMAT_COUNT];
    TableContext testContext_{};
    ScratchDir dir_;
};

// ---- Detection

struct DetectCase {
    const char* what;
    const char* name;                 // file name inside the scratch directory
    std::vector<unsigned char> bytes; // written unless `absent`
    bool absent;
    const char* options;
    ZvStatus status;
    // The format expected back, -1 where detection fails.
    int32_t format;
};

TEST_F(TableFormatTest, DetectionByOptionNameAndBytes) {
    // The rows fix the order of the checks: a valid format option wins over everything, then the
    // .tga ending, then the bytes. Hence photo.tga with BMP bytes is TGA, and SKY.TGA is
    // recognised without existing, while missing.txr has to be opened and fails.
    const DetectCase cases[] = {
        {"format=9 whatever the name", "plain.bmp", kBmpBytes, false, "format=9", 0, 9},
        {"format=9 without a file", "none", {}, true, "format=9", 0, 9},
        {"format=13", "plain.bmp", kBmpBytes, false, "format=13", tableStatus(FORMAT_NOT_SUPPORTED),
         -1},
        {"format=100 names no file format", "plain.bmp", kBmpBytes, false, "format=100",
         tableStatus(FORMAT_NOT_SUPPORTED), -1},
        {"format=-1 is ignored", "plain.bmp", kBmpBytes, false, "format=-1", 0, 8},
        {"other options are ignored", "plain.bmp", kBmpBytes, false, "aspect=1,2", 0, 8},
        {"SKY.TGA by its name", "SKY.TGA", {}, true, nullptr, 0, 9},
        {"sky.tga.bak is not TGA",
         "sky.tga.bak",
         {1, 2, 3},
         false,
         nullptr,
         tableStatus(CANT_DETERMINE_FORMAT),
         -1},
        {"a BMP named .tga is TGA", "photo.tga", kBmpBytes, false, nullptr, 0, 9},
        {"own file type 22", "pyr.txr", ownHeader(22, false), false, nullptr, 0, 2},
        {"own file type 21", "rgba.txr", ownHeader(21, false), false, nullptr, 0, 1},
        {"own file type 11", "runs.txr", ownHeader(11, false), false, nullptr, 0, 0},
        {"own file type 30", "depth.txr", ownHeader(30, false), false, nullptr, 0, 7},
        {"swapped own file type 29", "bump.txr", ownHeader(29, true), false, nullptr, 0, 4},
        {"swapped own file type 24", "ramp.txr", ownHeader(24, true), false, nullptr, 0, 5},
        {"own type 27 is never detected", "t27.txr", ownHeader(27, false), false, nullptr,
         tableStatus(CANT_DETERMINE_FORMAT), -1},
        {"a short own header", "short.txr", ownHeader(22, false, 1000), false, nullptr,
         tableStatus(CANT_DETERMINE_FORMAT), -1},
        {"a missing file", "missing.txr", {}, true, nullptr, tableStatus(OPEN_ERROR), -1},
    };
    for (const DetectCase& c : cases) {
        const std::string path = c.absent ? dir_.file(c.name) : dir_.write(c.name, c.bytes);
        // 77 is expected by no row, so the check also shows that a failed detection writes -1 and
        // does not leave the variable alone.
        int32_t format = 77;
        EXPECT_EQ(detectFormat(nullptr, path.c_str(), &context_, &format, c.options), c.status)
            << c.what;
        EXPECT_EQ(format, c.format) << c.what;
    }
}

TEST_F(TableFormatTest, TypeCodesMapToFormats) {
    // Types 2 and 21 share format 1. Type 27 gives -1 like an unknown code, so a file of that type
    // opens only with a format option.
    const int32_t codes[][2] = {{2, 1},  {21, 1}, {11, 0}, {22, 2},  {23, 6}, {24, 5},
                                {28, 3}, {29, 4}, {30, 7}, {27, -1}, {0, -1}, {-1, -1}};
    for (const auto& c : codes)
        EXPECT_EQ(ownFormatOfType(c[0]), c[1]) << c[0];
    // A file that cannot be opened gives the same -1 as an unknown header; the cause is not
    // reported.
    EXPECT_EQ(sniffOwnHeader(nullptr, dir_.file("nothing").c_str()), -1);
}

TEST_F(TableFormatTest, DetectProceduresOfTheRegistry) {
    const std::string bmp = dir_.write("a.dat", kBmpBytes);
    const std::string notBmp = dir_.write("b.dat", {'B', 'N'});
    EXPECT_EQ(kTableDetectProcs[FMT_BMP](nullptr, bmp.c_str()), 1);
    EXPECT_EQ(kTableDetectProcs[FMT_BMP](nullptr, notBmp.c_str()), 0);
    // The directory and the name may also come separately.
    EXPECT_EQ(kTableDetectProcs[FMT_BMP](dir_.path().c_str(), "a.dat"), 1);
    // TGA is judged by the ending alone, without regard to case, and the file need not exist. A
    // bare "tga" has no dot and is refused.
    EXPECT_EQ(kTableDetectProcs[FMT_TGA](nullptr, "x.Tga"), 1);
    EXPECT_EQ(kTableDetectProcs[FMT_TGA](nullptr, "tga"), 0);
    EXPECT_EQ(kTableDetectProcs[FMT_TGA](nullptr, nullptr), 0);
    for (const int32_t i : {FMT_GIF, FMT_TIFF, FMT_PIX})
        EXPECT_EQ(kTableDetectProcs[i](nullptr, bmp.c_str()), 0);
    const std::string own = dir_.write("c.txr", ownHeader(28, false));
    // Type 28 belongs to one registry entry only; the entry for type 22 must not claim it.
    EXPECT_EQ(kTableDetectProcs[FMT_OWN_MIP28](nullptr, own.c_str()), 1);
    EXPECT_EQ(kTableDetectProcs[FMT_OWN_MIP](nullptr, own.c_str()), 0);
    // The value is the index of the last dimension and not a count: 0 for the one-dimensional
    // formats, 1 for a two-dimensional one.
    EXPECT_EQ(kTableFormatDimensions[FMT_OWN_BYTES1D], 0);
    EXPECT_EQ(kTableFormatDimensions[FMT_OWN_RGBA1D], 0);
    EXPECT_EQ(kTableFormatDimensions[FMT_TGA], 1);
}

// ---- Opening files

TEST_F(TableFormatTest, OpenTableRefusesBeforeTouchingTheFile) {
    Table* table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, "x.tga", 0x11, nullptr),
              tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(OpenTable(table, 12, nullptr, "x.tga", 0x8001, nullptr),
              tableStatus(DATATYPE_NOT_SUPPORTED));
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, "x.tga", 0x8001, "format=105"),
              tableStatus(FORMAT_NOT_SUPPORTED));
    // testOpen records its mode first of all, so a 0 proves that none of the three refusals got as
    // far as opening.
    EXPECT_EQ(gLog.openMode, 0);
    EXPECT_EQ(releaseTable(table), 0);

    Table* memory = nullptr;
    ASSERT_EQ(newTable(&memory, &testContext_, TABLE_IN_MEMORY), 0);
    // A table made for memory cannot be bound to a file, even with otherwise good arguments.
    EXPECT_EQ(OpenTable(memory, TD_RGBA8, nullptr, "x.tga", 0x8001, nullptr),
              tableStatus(NEEDS_NOT_MEM_RESIDENT));
    EXPECT_EQ(releaseTable(memory), 0);
}

TEST_F(TableFormatTest, OpenTableReadsTheHeaderAndRows) {
    const std::string path = dir_.write("tex.tga", testFile(3, 2));
    Table* table = fileTable(&testContext_);
    ASSERT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, nullptr), 0);
    EXPECT_EQ(table->format, FMT_TGA);
    // Index of the last dimension, so 1 means a two-dimensional table.
    EXPECT_EQ(table->lastDim, 1);
    EXPECT_EQ(table->resolution[0], 3);
    EXPECT_EQ(table->resolution[1], 2);
    EXPECT_EQ(table->texelSize, 4);
    // Opening a file table sets no sampling procedure.
    EXPECT_EQ(table->sample, sampleUnset);
    EXPECT_EQ(gLog.openMode, 0x8001);
    char name[8];
    EXPECT_EQ(getTableName(table, name, sizeof name), 0);
    EXPECT_STREQ(name, "tst");

    uint8_t texels[8];
    // Two texels from the last column of row 0 run on into row 1. They are texels 2 and 3, whose
    // first bytes are 8 and 12.
    RowPos at{2, 0};
    int32_t delivered = 0;
    ASSERT_EQ(table->getRows(table, &at, 2, &delivered, texels), 0);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(texels[0], 8);
    EXPECT_EQ(texels[4], 12);
    EXPECT_EQ(gLog.closes, 0);
    EXPECT_EQ(releaseTable(table), 0);
    // The file stays open from OpenTable until the last reference is released.
    EXPECT_EQ(gLog.closes, 1);
    EXPECT_EQ(gLog.finishes, 0) << "no rows were written";
}

TEST_F(TableFormatTest, OpenTableFollowsTheSearchPath) {
    dir_.makeDir("a");
    dir_.write("b/wall.tga", testFile(2, 2));
    // Directories are separated by blanks, and only the second one has the file, so the search
    // must go on after a miss.
    const std::string path = dir_.file("a") + " " + dir_.file("b");
    ASSERT_EQ(setSearchPath(&testContext_, path.c_str()), 0);
    Table* table = fileTable(&testContext_);
    ASSERT_EQ(OpenTable(table, TD_RGBA8, testContext_.searchPath, "wall.tga", 0x8001, nullptr), 0);
    EXPECT_EQ(table->resolution[0], 2);
    EXPECT_EQ(releaseTable(table), 0);

    table = fileTable(&testContext_);
    // The context still has its search path, but a null path argument does not fall back to it:
    // the name is then tried alone.
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, "wall.tga", 0x8001, nullptr),
              tableStatus(OPEN_ERROR));
    EXPECT_EQ(releaseTable(table), 0);
    table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, dir_.file("a").c_str(), "wall.tga", 0x8001, nullptr),
              tableStatus(OPEN_ERROR));
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableFormatTest, OpenTableFileTriesEachDirectoryInOrder) {
    dir_.write("one/t.dat", {1});
    dir_.write("two/t.dat", {2});
    const std::string path =
        "  " + dir_.file("none") + "  " + dir_.file("one") + " " + dir_.file("two") + " ";
    int32_t fd = -1;
    ASSERT_EQ(openTableFile("t.dat", 0x8001, path.c_str(), &fd), 0);
    unsigned char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    ::close(fd);
    EXPECT_EQ(openTableFile("t.dat", 0x8001, "", &fd), tableStatus(OPEN_ERROR));
    // fd still had the number of the descriptor closed above, so the failed call must have
    // overwritten it.
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(openTableFile(nullptr, 0x8001, path.c_str(), &fd), tableStatus(OPEN_ERROR));
}

TEST_F(TableFormatTest, OpenTableFileCreatesByTheNameAlone) {
    const std::string made = dir_.file("made.dat");
    int32_t fd = -1;
    ASSERT_EQ(openTableFile(made.c_str(), 0x02 | 0x08 | 0x10, nullptr, &fd), 0);
    EXPECT_EQ(::write(fd, "ab", 2), 2);
    ::close(fd);
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    // Only the owner may read and write the new file. 0600 has no group or other bits, so common
    // umask settings do not alter the result.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 2);
    // Exclusive create of an existing file, and a create in a search-path directory only.
    EXPECT_EQ(openTableFile(made.c_str(), 0x02 | 0x10 | 0x20, nullptr, &fd),
              tableStatus(CREATE_ERROR));
    dir_.makeDir("only");
    EXPECT_EQ(openTableFile("nowhere/x.dat", 0x02 | 0x10, dir_.path().c_str(), &fd),
              tableStatus(CREATE_ERROR));
}

TEST_F(TableFormatTest, DashIsAFileNameNotStandardInput) {
    Table* table = fileTable(&testContext_);
    // A program reading standard input for this name would wait or succeed here; instead it is
    // looked up as a file, which does not exist.
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, "-", 0x8001, nullptr), tableStatus(OPEN_ERROR));
    EXPECT_EQ(releaseTable(table), 0);
    int32_t fd = -1;
    // The same holds one level lower, without the format detection in between.
    EXPECT_EQ(openTableFile("-", 0x8001, nullptr, &fd), tableStatus(OPEN_ERROR));
}

TEST_F(TableFormatTest, FormatsWithoutOperationsAreRefused) {
    // The file has 4 + 16 = 20 bytes, far less than the 1024 of an own header, which is why
    // format=2 ends in READ_ERROR.
    const std::string path = dir_.write("real.tga", testFile(2, 2));
    struct Case {
        const char* options;
        ZvStatus status;
    };
    // GIF and TIFF refuse at install; the real TGA, own and PIX formats refuse
    // this file by its header (no pixel depth TGA knows, too short for an own
    // header) or, for PIX, for want of a resolution.
    for (const Case& c :
         {Case{nullptr, tableStatus(FORMAT_NOT_SUPPORTED)},
          Case{"format=2", tableStatus(READ_ERROR)}, Case{"format=10", tableStatus(NOT_SUPPORTED)},
          Case{"format=11", tableStatus(NOT_SUPPORTED)},
          Case{"format=12", tableStatus(INFO_MISSING)}}) {
        // context_ and not testContext_, so the real install procedures answer.
        Table* table = fileTable(&context_);
        EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, c.options), c.status)
            << (c.options != nullptr ? c.options : "by name");
        EXPECT_EQ(releaseTable(table), 0);
    }
}

TEST_F(TableFormatTest, ABumpPyramidOpenedAsColourIsClosedAndRefused) {
    const std::string path = dir_.write("bump.dat", testFile(2, 2));
    Table* table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, "format=4"),
              tableStatus(DATATYPE_NOT_SUPPORTED));
    // The mismatch shows only after the file is open, so OpenTable closes it itself, before the
    // table is released.
    EXPECT_EQ(gLog.closes, 1);
    EXPECT_EQ(table->formatState, nullptr);
    EXPECT_EQ(releaseTable(table), 0);
    // The release finds no format state and must not close a second time.
    EXPECT_EQ(gLog.closes, 1);

    table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_BUMP, nullptr, path.c_str(), 0x8001, "format=4"), 0);
    EXPECT_EQ(table->texelSize, 8);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableFormatTest, OpenTableSetsTheLevelAndTheAlphaFlag) {
    const std::string path = dir_.write("pyr.dat", testFile(2, 2));
    Table* table = fileTable(&testContext_);
    // testReadHeader reports two levels for this format, so level 1 is the highest that can be
    // chosen; curlevel=2 below is out of range.
    ASSERT_EQ(OpenTable(table, TD_RGB8, nullptr, path.c_str(), 0x8001, "format=2 curlevel=1"), 0);
    int32_t level = -1;
    EXPECT_EQ(getTableLevel(table, &level), 0);
    EXPECT_EQ(level, 1);
    // RGB8 texels carry no alpha, which the flag records; the RGBA8 table further down must not
    // have it.
    EXPECT_NE(table->flags & TBL_NO_ALPHA, 0u);
    EXPECT_EQ(table->texelSize, 3);
    EXPECT_EQ(releaseTable(table), 0);

    table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, "format=2 curlevel=2"),
              tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(releaseTable(table), 0);
    // A level on a table without levels is ignored.
    table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, "format=9 curlevel=3"), 0);
    EXPECT_EQ(table->flags & TBL_NO_ALPHA, 0u);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableFormatTest, HeaderFailuresLeaveTheFileToTheTablesClose) {
    const std::string path = dir_.write("bad.tga", {'X', 'X', 1, 1});
    Table* table = fileTable(&testContext_);
    EXPECT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, nullptr),
              tableStatus(BAD_FILE));
    // Unlike the data type mismatch, a bad header leaves the file open. The table's release closes
    // it, so callers must release the table after a failed open too.
    EXPECT_EQ(gLog.closes, 0);
    EXPECT_EQ(releaseTable(table), 0);
    EXPECT_EQ(gLog.closes, 1);
}

TEST_F(TableFormatTest, CreatedFileTablesWriteRowsThenTheHeader) {
    const std::string path = dir_.file("new.tga");
    Table* table = fileTable(&testContext_);
    const int32_t resolution[3] = {2, 3, 1};
    ASSERT_EQ(createTable(table, TD_RGBA8, resolution, FMT_TGA, path.c_str(), 0x02, "compress=1"),
              0);
    // createTable adds mode bits of its own to the caller's 0x02.
    EXPECT_EQ(gLog.openMode, 0x02 | 0x18);
    // The resolution reaches the format as text in front of the caller's options. Only two of the
    // three values appear, as the format is two-dimensional.
    EXPECT_EQ(gLog.openOptions, "resolution=2,3 compress=1");
    EXPECT_EQ(table->sample, sampleUnset);
    EXPECT_EQ(table->getRows, getRows2D);

    const uint8_t texels[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    RowPos at{0, 0};
    int32_t taken = 0;
    // Six texels cover all three rows of width 2 in a single call.
    ASSERT_EQ(table->putRows(table, &at, 6, &taken, texels), 0);
    EXPECT_EQ(taken, 6);
    // testWriteRows does not set this flag, so it comes from the layer above the format. It marks
    // the table as having rows to finish.
    EXPECT_NE(table->flags & TBL_ROWS_WRITTEN, 0u);
    // Flushing finishes the rows and writes the header, each once. Before it, the new file has no
    // valid first 4 bytes.
    EXPECT_EQ(flushTable(table), 0);
    EXPECT_EQ(gLog.finishes, 1);
    EXPECT_EQ(gLog.headersWritten, 1);
    EXPECT_EQ(releaseTable(table), 0);
    EXPECT_EQ(gLog.closes, 1);

    // Read back through the same format.
    table = fileTable(&testContext_);
    // Level 0 is accepted for a table without levels.
    ASSERT_EQ(OpenTable(table, TD_RGBA8, nullptr, path.c_str(), 0x8001, "curlevel=0"), 0);
    EXPECT_EQ(table->resolution[1], 3);
    uint8_t back[24] = {};
    int32_t delivered = 0;
    ASSERT_EQ(table->getRows(table, &at, 6, &delivered, back), 0);
    // A byte comparison of the whole image covers both the row offsets and the channel order.
    EXPECT_EQ(std::memcmp(back, texels, sizeof texels), 0);
    EXPECT_EQ(releaseTable(table), 0);

    // Without options the resolution text still ends in a blank.
    table = fileTable(&testContext_);
    ASSERT_EQ(
        createTable(table, TD_RGBA8, resolution, FMT_TGA, dir_.file("n2.tga").c_str(), 0, nullptr),
        0);
    EXPECT_EQ(gLog.openOptions, "resolution=2,3 ");
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(TableFormatTest, StatsTableReadsTheHeaderOnly) {
    const std::string path = dir_.write("stats.tga", testFile(5, 4));
    TableStats stats{};
    // Room for one character and the closing zero, so the header's "tst" is cut to "t".
    char name[2];
    ASSERT_EQ(
        statsTable(nullptr, path.c_str(), &testContext_, &stats, name, sizeof name, "aspect=3,7"),
        0);
    EXPECT_EQ(stats.format, FMT_TGA);
    EXPECT_EQ(stats.dimensions, 2);
    EXPECT_EQ(stats.resolution[0], 5);
    EXPECT_EQ(stats.resolution[1], 4);
    // The header alone would give 5 and 4, since testReadHeader copies the resolution; the option
    // replaces both.
    EXPECT_EQ(stats.aspect[0], 3);
    EXPECT_EQ(stats.aspect[1], 7);
    EXPECT_STREQ(name, "t");
    EXPECT_EQ(gLog.openMode, 0x8001);
    // The caller gets no table to release, so statsTable has to close the file before it returns.
    EXPECT_EQ(gLog.closes, 1);

    // The ending .txr settles no format, so detection has to open the file and fails there.
    EXPECT_EQ(statsTable(nullptr, dir_.file("none.txr").c_str(), &testContext_, &stats, nullptr, 0,
                         nullptr),
              tableStatus(OPEN_ERROR));
    EXPECT_EQ(statsTable(nullptr, path.c_str(), &testContext_, &stats, nullptr, 0, "format=104"),
              tableStatus(FORMAT_NOT_SUPPORTED));
}

TEST_F(TableFormatTest, SeeksAroundTheRowStream) {
    // Each byte equals its offset, so the byte read after a seek shows where the seek went.
    const std::string path = dir_.write("seek.dat", {0, 1, 2, 3, 4, 5, 6, 7});
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(seekForRead(fd, nullptr, 4), 0);
    unsigned char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 4);
    // Both functions fail on a negative offset but answer differently: READ_ERROR on the read
    // side, SEEK_ERROR on the write side.
    EXPECT_EQ(seekForRead(fd, nullptr, -1), tableStatus(READ_ERROR));
    EXPECT_EQ(seekForWrite(fd, nullptr, -1), tableStatus(SEEK_ERROR));
    EXPECT_EQ(seekForWrite(fd, nullptr, 2), 0);
    ::close(fd);
}

} // namespace
