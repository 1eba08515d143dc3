// The renderer's own texture file: header fields and names, byte order, run
// files, depth maps, pyramids and their directory, and malformed headers.
#include <algorithm>
#include <cstring>

#include "FileTableSupport.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/OwnFile.h"
#include "renderer/table/TableRows.h"

namespace {

// Exercises the file format from both ends: some tests build a file image byte by byte and open it
// as a table, others let a table write a file and then compare its bytes. The images start from
// ownHeader, which is followed by texels, or by a level directory and then texels. Tables are
// released before fileBytes looks at what they wrote, so the finished file is compared. Files that
// are laid out wrongly are expected to give a particular status, either at opening or at the first
// read of the damaged rows.
class OwnFileTest : public TableTest {
  protected:
    ScratchDir dir_;
};

// A header image in this system's order with the given type and size.
Bytes ownHeader(int type, int w, int h) {
    // Fields not set below stay zero. The image is 1024 bytes long, so texels appended to it start
    // at offset 1024, or at 1156 behind a 132-byte directory.
    Bytes b(OWN_HEADER_SIZE, 0);
    // In little-endian order 0xE880 gives the bytes 80 E8 00 00; the swapped tests look for them
    // reversed.
    putLE32(b.data(), OWN_MAGIC);
    putLE16(b.data() + 4, 2);
    // The height lies before the width in the file, the reverse of the parameter order. Mixing
    // them up goes unnoticed with square images.
    putLE16(b.data() + 160, static_cast<uint32_t>(h));
    putLE16(b.data() + 162, static_cast<uint32_t>(w));
    putLE16(b.data() + 168, static_cast<uint32_t>(type));
    return b;
}

// Copying the bits with memcpy avoids reading a float through an integer pointer, and putLE32 then
// fixes the byte order: 2.0f is 0x40000000 and is stored as 00 00 00 40.
void putFloatLE(unsigned char* p, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    putLE32(p, bits);
}

// A name of 127 characters just fits and one of 200 is cut, so both passes must leave the same
// bytes in the file and the same name in the reopened table.
TEST_F(OwnFileTest, NamesAreStoredWholeOrCutTo127) {
    for (const size_t length : {size_t{127}, size_t{200}}) {
        const std::string name(length, 'n');
        ZvStatus status = 0;
        const std::string path = dir_.file("named.zbt");
        Table* table =
            makeFileTable(&context_, TD_RGBA8, 1, 1, FMT_OWN_RGBA, path, nullptr, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(setTableName(table, name.c_str()), 0);
        EXPECT_EQ(writeImage(table, Bytes{1, 2, 3, 4}), 0);
        EXPECT_EQ(releaseTable(table), 0);
        const Bytes file = fileBytes(path);
        // 1024 header bytes and one RGBA texel of 4 bytes.
        ASSERT_EQ(file.size(), 1028u);
        EXPECT_EQ(getLE32(file.data()), 0xE880u);
        EXPECT_EQ(getLE16(file.data() + 168), 2u);
        // Building a string from a character pointer stops at the first zero byte. A name stored
        // without its end mark would run on into the following fields and compare unequal.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 6)),
                  std::string(127, 'n'));
        // The name starts at offset 6, so 127 characters fill 6 to 132 and the closing zero must
        // be at 133.
        EXPECT_EQ(file[133], 0);
        Table* back = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(std::string(back->name), std::string(127, 'n'));
        EXPECT_EQ(readImage(back, &status), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(releaseTable(back), 0);
    }
}

// A file in the other byte order: header fields and 8-byte texels swapped,
// RGBA texels as they are; writing into it keeps the file's order.
TEST_F(OwnFileTest, SwappedFilesReadAndWriteInTheirOrder) {
    Bytes rgba = ownHeader(2, 2, 1);
    rgba.insert(rgba.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    // swapOwnHeader gets the image with the texels already behind the header; the read below
    // expects them untouched, as single bytes have no order.
    swapOwnHeader(rgba.data());
    // 0x0000E880 with its most significant byte first is 00 00 E8 80, hence a zero in front and
    // the two non-zero bytes at 2 and 3.
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[2], 0xE8);
    EXPECT_EQ(rgba[3], 0x80);
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_RGBA8, dir_.write("swapped.zbt", rgba), nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(table->flags & TBL_SWAPPED, 0u);
    // A width read without swapping would come out as 0x0200, which is 512.
    EXPECT_EQ(table->resolution[0], 2);
    EXPECT_EQ(readImage(table, &status), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(releaseTable(table), 0);

    // A depth map: float depth and two int16 per texel, in big-endian order.
    Bytes depth = ownHeader(30, 1, 1);
    // Offsets 780 and 784 hold the smallest and the largest depth, the pair DepthMapsReadAsGrey
    // varies. They are written ahead of swapOwnHeader, while the whole header is still in one
    // order.
    putFloatLE(depth.data() + 780, 2.0f);
    putFloatLE(depth.data() + 784, 4.0f);
    swapOwnHeader(depth.data());
    // The texel is appended after the header swap, so it has to be spelled out in big-endian order
    // here.
    depth.insert(depth.end(), {0x40, 0x40, 0x00, 0x00, 0x00, 0x07, 0x00, 0x09}); // 3.0f, 7, 9
    const std::string path = dir_.write("swapped.zbd", depth);
    // Read-write mode is needed because the same table later puts the changed texel back.
    table = openFileTable(&context_, TD_DEPTH, path, nullptr, &status, TBL_MODE_READ_WRITE);
    ASSERT_EQ(status, 0);
    unsigned char texel[8];
    const RowPos origin = {0, 0};
    int32_t moved = 0;
    ASSERT_EQ(table->getRows(table, &origin, 1, &moved, texel), 0);
    float d = 0.0f;
    // The buffer is a plain byte array with no alignment for a float, so the depth is copied out.
    // The rows arrive in memory order, whatever the order in the file.
    std::memcpy(&d, texel, 4);
    EXPECT_EQ(d, 3.0f);
    EXPECT_EQ(getLE16(texel + 4), 7u);
    EXPECT_EQ(getLE16(texel + 6), 9u);
    // Write it back changed: the file holds big-endian bytes again.
    const float five = 5.0f;
    // Only the depth changes; the two int16 values go back as they were read, so the final
    // comparison also shows that they survive a swap in both directions.
    std::memcpy(texel, &five, 4);
    ASSERT_EQ(table->putRows(table, &origin, 1, &moved, texel), 0);
    EXPECT_EQ(releaseTable(table), 0);
    const Bytes after = fileBytes(path);
    // 5.0f is 0x40A00000, stored as 40 A0 00 00, followed by 7 and 9 with their high bytes first.
    EXPECT_EQ(Bytes(after.begin() + 1024, after.end()),
              (Bytes{0x40, 0xA0, 0x00, 0x00, 0x00, 0x07, 0x00, 0x09}));
}

// Each run takes 6 bytes in the file: four colour bytes and a 16-bit count, low byte first. Runs
// are written in row order, but they can be read from any position.
TEST_F(OwnFileTest, RunFilesCodeRowsAsRuns) {
    ZvStatus status = 0;
    const std::string path = dir_.file("runs.zbt");
    Table* table = makeFileTable(&context_, TD_RGBA8, 5, 2, FMT_OWN_RUNS, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    const unsigned char A[4] = {10, 0, 0, 255}, B[4] = {20, 0, 0, 255};
    Bytes row;
    for (const unsigned char* t : {A, A, B, B, B})
        row.insert(row.end(), t, t + 4);
    const RowPos second = {0, 1};
    int32_t taken = 0;
    // Row 1 is offered before row 0 and refused. The refusal must leave no trace, since the exact
    // file size and bytes are checked after the full image is written.
    EXPECT_EQ(table->putRows(table, &second, 5, &taken, row.data()),
              tableStatus(SEQUENTIAL_WRITE_ONLY));
    // Row 1 starts with B as row 0 ends with it: the run still ends at the row end.
    Bytes image = row;
    for (const unsigned char* t : {B, B, A, A, A})
        image.insert(image.end(), t, t + 4);
    EXPECT_EQ(writeImage(table, image), 0);
    EXPECT_EQ(releaseTable(table), 0);
    const Bytes file = fileBytes(path);
    // Row 0 is AABBB and row 1 is BBAAA, which makes four runs of 6 bytes. Joining the B texels
    // across the row end would give only three runs, A2 B5 A3.
    ASSERT_EQ(file.size(), 1024u + 4 * 6);
    const Bytes runs(file.begin() + 1024, file.end());
    EXPECT_EQ(runs, (Bytes{10, 0, 0, 255, 2, 0, 20, 0, 0, 255, 3, 0,
                           20, 0, 0, 255, 2, 0, 10, 0, 0, 255, 3, 0}));

    // Read back in any order, as texels and as runs.
    Table* back = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(back->flags & TBL_RUNS, 0u);
    Bytes texels(8);
    // Column 3 of row 1 lies inside the run of three A texels that covers columns 2 to 4, so the
    // reader has to start in the middle of a run.
    const RowPos at = {3, 1};
    int32_t delivered = 0;
    ASSERT_EQ(back->getRows(back, &at, 2, &delivered, texels.data()), 0);
    EXPECT_EQ(texels, (Bytes{10, 0, 0, 255, 10, 0, 0, 255}));
    EXPECT_EQ(readImage(back, &status), image);
    EXPECT_EQ(releaseTable(back), 0);
    back = openFileTable(&context_, TD_SBRUN, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    // As runs, the count passed to getRows is still in texels, while the delivered number counts
    // runs.
    SBRun got[4];
    const RowPos mid = {1, 0};
    // Columns 1 to 3 of row 0 are A, B, B. The stored runs A2 and B3 are cut at both ends of the
    // request and arrive as A1 and B2.
    ASSERT_EQ(back->getRows(back, &mid, 3, &delivered, got), 0);
    ASSERT_EQ(delivered, 2);
    EXPECT_EQ(got[0].count, 1);
    EXPECT_EQ(got[1].count, 2);
    EXPECT_EQ(got[1].r, 20);
    EXPECT_EQ(releaseTable(back), 0);
}

// A run that would pass the end of its row breaks the file.
TEST_F(OwnFileTest, RunsAcrossRowEndsAreRefused) {
    // The counts 3 and 1 add up to the 4 texels of a 2 x 2 image, so a check of the total alone
    // would pass; the first run is still longer than its row of 2.
    Bytes file = ownHeader(11, 2, 2);
    file.insert(file.end(), {1, 1, 1, 1, 3, 0, 2, 2, 2, 2, 1, 0});
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_RGBA8, dir_.write("cross.zbt", file), nullptr, &status);
    // Opening succeeds, because the fault lies in the runs and not in the header. It shows when
    // row 0 is read.
    ASSERT_EQ(status, 0);
    Bytes row(8);
    const RowPos origin = {0, 0};
    int32_t delivered = 0;
    EXPECT_EQ(table->getRows(table, &origin, 2, &delivered, row.data()), tableStatus(BAD_FILE));
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(OwnFileTest, DepthMapsReadAsGrey) {
    struct Case {
        float smallest, largest, depth;
        unsigned char grey;
    };
    // The expected grey is the depth's place between smallest and largest, scaled to 255 with the
    // fraction dropped: (3 - 2) / (4 - 2) x 255 = 127.5 gives 127. Ranges of zero or negative
    // width must give 0 and not a division by zero.
    const Case cases[] = {
        {2.0f, 4.0f, 3.0f, 127}, {2.0f, 4.0f, 4.0f, 255},
        {2.0f, 4.0f, 9.0f, 255}, // beyond the largest
        {3.0f, 3.0f, 3.0f, 0},   // a flat map
        {2.0f, -1.0f, 3.0f, 0},  // an empty map
    };
    for (const Case& c : cases) {
        Bytes file = ownHeader(30, 1, 1);
        putFloatLE(file.data() + 780, c.smallest);
        putFloatLE(file.data() + 784, c.largest);
        // One depth texel has 8 bytes, so 1024 + 8. The two int16 values behind the depth stay
        // zero.
        file.resize(1032, 0);
        putFloatLE(file.data() + 1024, c.depth);
        ZvStatus status = 0;
        Table* table =
            openFileTable(&context_, TD_RGBA8, dir_.write("depth.zbd", file), nullptr, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(readImage(table, &status), (Bytes{c.grey, c.grey, c.grey, 255})) << c.depth;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// A pyramid of type 22: directory fields, level offsets and texel addresses.
TEST_F(OwnFileTest, PyramidLevelsLieWhereTheDirectorySays) {
    // The directory follows the header: the level count at 0, the total byte count at 8, and from
    // 12 on entries of 8 bytes with width, height and a 32-bit offset. Offsets count from the
    // first byte behind the directory.
    Bytes file = ownHeader(22, 4, 4);
    Bytes dir(OWN_DIRECTORY_SIZE, 0);
    const int sizes[3] = {4, 2, 1};
    int offset = 0;
    putLE16(dir.data(), 3);
    putLE16(dir.data() + 2, 4);
    for (int k = 0; k < 3; ++k) {
        putLE16(dir.data() + 12 + 8 * k, static_cast<uint32_t>(sizes[k]));
        putLE16(dir.data() + 14 + 8 * k, static_cast<uint32_t>(sizes[k]));
        putLE32(dir.data() + 16 + 8 * k, static_cast<uint32_t>(offset));
        // Levels lie one behind the other with 4 bytes a texel: 4 x 4 takes 64, 2 x 2 takes 16 and
        // 1 x 1 takes 4, so the offsets are 0, 64 and 80 and the total is 84.
        offset += sizes[k] * sizes[k] * 4;
    }
    putLE32(dir.data() + 8, static_cast<uint32_t>(offset));
    EXPECT_EQ(offset, 84);
    file.insert(file.end(), dir.begin(), dir.end());
    // Each texel byte holds its own offset behind the directory, so a byte that was read tells
    // where it came from.
    for (int i = 0; i < 84; ++i)
        file.push_back(static_cast<unsigned char>(i));
    ASSERT_EQ(file.size(), 1156u + 84);
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_RGBA8, dir_.write("pyramid.zbt", file), nullptr, &status);
    ASSERT_EQ(status, 0);
    const MipInfo* mip = tableMipInfo(table);
    ASSERT_NE(mip, nullptr);
    EXPECT_EQ(mip->levelCount, 3);
    EXPECT_EQ(mip->levels[1].offset, 64);
    EXPECT_EQ(mip->levels[2].offset, 80);
    EXPECT_EQ(mip->totalBytes, 84);
    // Texel (1, 1) of level 1 lies at 1156 + 64 + 3 x 4 = 1232.
    ASSERT_EQ(setTableLevel(table, 1), 0);
    unsigned char texel[4];
    const RowPos at = {1, 1};
    int32_t delivered = 0;
    ASSERT_EQ(table->getRows(table, &at, 1, &delivered, texel), 0);
    EXPECT_EQ(texel[0], 1232 - 1156);
    EXPECT_EQ(releaseTable(table), 0);

    // An RGB8 table of the same file keeps 3-byte offsets in its directory.
    table = openFileTable(&context_, TD_RGB8, dir_.file("pyramid.zbt"), nullptr, &status);
    ASSERT_EQ(status, 0);
    // The in-memory offset follows the table's own texel size: (16 + 4) x 3 = 60, although the
    // file has 80 for the same level.
    EXPECT_EQ(tableMipInfo(table)->levels[2].offset, 60);
    ASSERT_EQ(setTableLevel(table, 2), 0);
    const RowPos origin = {0, 0};
    ASSERT_EQ(table->getRows(table, &origin, 1, &delivered, texel), 0);
    // The file position must still come from the 4-byte layout. Seeking to 60 would return the
    // value 60 here.
    EXPECT_EQ(texel[0], 80);
    EXPECT_EQ(releaseTable(table), 0);
}

// A written bump pyramid: 8-byte texels at the level offsets.
TEST_F(OwnFileTest, BumpPyramidLevelsArePositioned) {
    ZvStatus status = 0;
    const std::string path = dir_.file("bump.zbb");
    Table* table = makeFileTable(&context_, TD_BUMP, 2, 2, FMT_OWN_BUMP, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    // For a table being made, the test fills the directory in itself before any level is selected
    // or written.
    MipInfo* mip = tableMipInfo(table);
    ASSERT_NE(mip, nullptr);
    // A bump texel is two floats, 8 bytes: level 0 takes 4 x 8 = 32, level 1 takes 8, so level 2
    // starts at 40 and ends at 48.
    mip->levelCount = 3;
    mip->levels[0] = {2, 2, 0};
    mip->levels[1] = {1, 1, 32};
    mip->levels[2] = {1, 1, 40};
    const float level2[2] = {7.5f, -2.0f};
    // Only the last level is written. Its texel must land at its own offset and not at the start
    // of the texel data.
    ASSERT_EQ(setTableLevel(table, 2), 0);
    const RowPos origin = {0, 0};
    int32_t moved = 0;
    ASSERT_EQ(table->putRows(table, &origin, 1, &moved, level2), 0);
    // The selected level stays with the table until it is changed, so the test goes back to level
    // 0 before flushing.
    ASSERT_EQ(setTableLevel(table, 0), 0);
    EXPECT_EQ(flushTable(table), 0);
    EXPECT_EQ(releaseTable(table), 0);
    const Bytes file = fileBytes(path);
    // The file reaches to the end of level 2, 40 + 8 bytes behind the directory, even though
    // levels 0 and 1 were never written.
    ASSERT_EQ(file.size(), 1156u + 48);
    float u = 0.0f;
    std::memcpy(&u, file.data() + 1156 + 40, 4);
    EXPECT_EQ(u, 7.5f);
    table = openFileTable(&context_, TD_BUMP, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    // The new table knows nothing of the values set by hand above, so finding level 2 again
    // depends on what the file says.
    ASSERT_EQ(setTableLevel(table, 2), 0);
    float back[2] = {0, 0};
    ASSERT_EQ(table->getRows(table, &origin, 1, &moved, back), 0);
    EXPECT_EQ(back[0], 7.5f);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(OwnFileTest, MalformedHeadersAreRefused) {
    // Fills the 15 entries that fit in the directory, 12 + 15 x 8 = 132 bytes, whatever level
    // count is claimed. Thus 20 levels is wrong by its count and not through odd entries.
    auto withDirectory = [](int levels, int width) {
        Bytes file = ownHeader(22, 4, 4);
        Bytes dir(OWN_DIRECTORY_SIZE, 0);
        putLE16(dir.data(), static_cast<uint32_t>(levels));
        for (int k = 0; k < 15; ++k) {
            putLE16(dir.data() + 12 + 8 * k, static_cast<uint32_t>(width));
            putLE16(dir.data() + 14 + 8 * k, 1);
        }
        file.insert(file.end(), dir.begin(), dir.end());
        return file;
    };
    Bytes badMagic = ownHeader(2, 1, 1);
    badMagic[0] = 0x81;
    Bytes negative = ownHeader(2, 1, 1);
    // As a signed 16-bit width, 0xFFF0 is -16; in the same way the level width 0xFFFF below is -1.
    putLE16(negative.data() + 162, 0xFFF0);
    struct Case {
        const char* what;
        Bytes file;
        int32_t format; // forced by option, or -1
        ZvStatus status;
    };
    // Headers that detection would not recognise, such as a bad magic or type 40, are given a
    // format so that they reach the header reader. Missing bytes answer READ_ERROR, while bytes
    // that are present but impossible answer BAD_FILE.
    const Case cases[] = {
        {"20 levels", withDirectory(20, 1), -1, tableStatus(BAD_FILE)},
        {"no levels", withDirectory(0, 1), -1, tableStatus(BAD_FILE)},
        {"negative level width", withDirectory(2, 0xFFFF), -1, tableStatus(BAD_FILE)},
        {"negative width", negative, 1, tableStatus(BAD_FILE)},
        {"bad magic", badMagic, 1, tableStatus(BAD_FILE)},
        {"short header", Bytes(100, 0), 1, tableStatus(READ_ERROR)},
        {"short directory", ownHeader(22, 4, 4), -1, tableStatus(READ_ERROR)},
        {"unknown type", ownHeader(40, 1, 1), 1, tableStatus(NOT_SUPPORTED)},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.write("bad.zbt", c.file);
        const std::string options = c.format >= 0 ? "format=" + std::to_string(c.format) : "";
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGBA8, path, options.c_str(), &status);
        EXPECT_EQ(status, c.status) << c.what;
        // The release is checked after a refused open as well: whatever openFileTable returned
        // must be acceptable to releaseTable.
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Truncated texels answer READ_ERROR; reads outside the table are refused.
TEST_F(OwnFileTest, TruncatedTexelsAndOutsideReads) {
    Bytes file = ownHeader(2, 4, 4);
    // The 4 x 4 image needs 64 texel bytes but has 20: the whole of row 0 and one texel of row 1.
    file.resize(1024 + 20, 9);
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_RGBA8, dir_.write("short.zbt", file), nullptr, &status);
    ASSERT_EQ(status, 0);
    Bytes row(64);
    int32_t delivered = 0;
    const RowPos first = {0, 0};
    EXPECT_EQ(table->getRows(table, &first, 4, &delivered, row.data()), 0);
    const RowPos second = {0, 1};
    EXPECT_EQ(table->getRows(table, &second, 4, &delivered, row.data()), tableStatus(READ_ERROR));
    // Four texels from column 2 pass the end of the last row. That row is missing from the file
    // too, so INVALID_ARGUMENT instead of READ_ERROR shows that the range is checked before the
    // file is read.
    const RowPos outside = {2, 3};
    EXPECT_EQ(table->getRows(table, &outside, 4, &delivered, row.data()),
              tableStatus(INVALID_ARGUMENT));
    EXPECT_EQ(releaseTable(table), 0);
}

// Bytes and 1-D files: type 24 gives (v, v, v, v), and data types the file cannot hold are refused.
TEST_F(OwnFileTest, ByteFilesAndUnsupportedTypes) {
    ZvStatus status = 0;
    const std::string path = dir_.file("bytes.zbt");
    Table* table = makeFileTable(&context_, TD_BYTE, 3, 1, FMT_OWN_BYTES1D, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(writeImage(table, Bytes{5, 6, 7}), 0);
    EXPECT_EQ(releaseTable(table), 0);
    table = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readImage(table, &status), (Bytes{5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7}));
    const RowPos origin = {0, 0};
    int32_t taken = 0;
    // The string holds one complete RGBA texel, so the refusal is not for lack of data.
    EXPECT_EQ(table->putRows(table, &origin, 1, &taken, "abcd"), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(releaseTable(table), 0);
}

// Every format index a file is made with writes its type code, and the file
// opens again by detection into that format with the same texels.
TEST_F(OwnFileTest, EveryFormatWritesItsCodeAndReadsBack) {
    struct Case {
        int32_t format, dataType, w, h, code;
        Bytes texels;
    };
    // The bytes run from 1 to 156 without repeating, so texels that are swapped or out of place
    // cannot compare equal.
    Bytes depth(2 * 2 * 8);
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = static_cast<unsigned char>(i * 5 + 1);
    // In the run case the second texel value ends row 0 and starts row 1, so the run has to be
    // split there and joined again on reading.
    const Case cases[] = {
        {FMT_OWN_RUNS, TD_RGBA8, 3, 2, 11, {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8,
                                            5, 6, 7, 8, 5, 6, 7, 8, 9, 9, 9, 9}},
        {FMT_OWN_RGBA, TD_RGBA8, 2, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {FMT_OWN_RGBA1D, TD_RGBA8, 3, 1, 23, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {FMT_OWN_BYTES1D, TD_BYTE, 3, 1, 24, {5, 6, 7}},
        {FMT_OWN_DEPTH, TD_DEPTH, 2, 2, 30, depth},
    };
    for (const Case& c : cases) {
        ZvStatus status = 0;
        const std::string path = dir_.file("code.zbt");
        Table* table =
            makeFileTable(&context_, c.dataType, c.w, c.h, c.format, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.code;
        EXPECT_EQ(writeImage(table, c.texels), 0) << c.code;
        EXPECT_EQ(releaseTable(table), 0);
        const Bytes file = fileBytes(path);
        // The header fields below are read straight from the vector, so a shorter file must stop
        // the test here.
        ASSERT_GE(file.size(), 1024u);
        EXPECT_EQ(getLE16(file.data() + 168), static_cast<uint32_t>(c.code));
        EXPECT_EQ(getLE16(file.data() + 162), static_cast<uint32_t>(c.w)) << c.code;
        // Without options, and under a name shared by all cases, the type code in the header is
        // what leads back to the format.
        table = openFileTable(&context_, c.dataType, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.code;
        EXPECT_EQ(table->format, c.format) << c.code;
        EXPECT_EQ(readImage(table, &status), c.texels) << c.code;
        EXPECT_EQ(status, 0) << c.code;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Pyramids of every pyramid code, also in the other byte order: the level
// directory is read with its fields swapped and the levels lie where it says.
TEST_F(OwnFileTest, PyramidCodesInBothByteOrders) {
    struct Case {
        int code;
        bool swapped;
        const char* options; // type 27 is never detected: its format is given
    };
    const Case cases[] = {{22, true, nullptr},
                          {28, false, nullptr},
                          {28, true, nullptr},
                          {27, false, "format=2"},
                          {27, true, "format=2"}};
    for (const Case& c : cases) {
        Bytes file = ownHeader(c.code, 4, 2);
        Bytes dir(OWN_DIRECTORY_SIZE, 0);
        const int sizes[3][2] = {{4, 2}, {2, 1}, {1, 1}};
        // With 4-byte texels level 0 takes 4 x 2 x 4 = 32 bytes and level 1 takes 2 x 1 x 4 = 8,
        // so level 2 starts at 40 and the total is 44.
        const int offsets[3] = {0, 32, 40};
        putLE16(dir.data(), 3);
        putLE16(dir.data() + 2, 2);
        putLE32(dir.data() + 8, 44);
        for (int k = 0; k < 3; ++k) {
            putLE16(dir.data() + 12 + 8 * k, static_cast<uint32_t>(sizes[k][0]));
            putLE16(dir.data() + 14 + 8 * k, static_cast<uint32_t>(sizes[k][1]));
            putLE32(dir.data() + 16 + 8 * k, static_cast<uint32_t>(offsets[k]));
        }
        if (c.swapped) {
            swapOwnHeader(file.data());
            // The directory is swapped by hand, field by field: two bytes for each 16-bit field
            // and four for each offset. Entries past the third are zero and read the same in both
            // orders.
            for (int k = 0; k < 3; ++k) {
                std::swap(dir[12 + 8 * k], dir[13 + 8 * k]);
                std::swap(dir[14 + 8 * k], dir[15 + 8 * k]);
                std::reverse(dir.begin() + 16 + 8 * k, dir.begin() + 20 + 8 * k);
            }
            std::swap(dir[0], dir[1]);
            std::swap(dir[2], dir[3]);
            std::reverse(dir.begin() + 8, dir.begin() + 12);
        }
        file.insert(file.end(), dir.begin(), dir.end());
        // The texel bytes are 100 plus their offset and are left alone in the swapped cases, since
        // RGBA texels are single bytes.
        for (int i = 0; i < 44; ++i)
            file.push_back(static_cast<unsigned char>(100 + i));
        ZvStatus status = 0;
        Table* table =
            openFileTable(&context_, TD_RGBA8, dir_.write("codes.zbt", file), c.options, &status);
        ASSERT_EQ(status, 0) << c.code << (c.swapped ? " swapped" : "");
        EXPECT_EQ((table->flags & TBL_SWAPPED) != 0, c.swapped);
        const MipInfo* mip = tableMipInfo(table);
        ASSERT_NE(mip, nullptr) << c.code;
        ASSERT_EQ(mip->levelCount, 3) << c.code;
        EXPECT_EQ(mip->levels[1].width, 2);
        EXPECT_EQ(mip->levels[1].height, 1);
        EXPECT_EQ(mip->levels[2].offset, 40) << c.code;
        EXPECT_EQ(mip->totalBytes, 44) << c.code;
        ASSERT_EQ(setTableLevel(table, 1), 0);
        // readImage reads the selected level only: level 1 has two texels from offset 32 on, hence
        // the values 132 to 139.
        EXPECT_EQ(readImage(table, &status), (Bytes{132, 133, 134, 135, 136, 137, 138, 139}))
            << c.code << (c.swapped ? " swapped" : "");
        EXPECT_EQ(releaseTable(table), 0);
    }
}

} // namespace
