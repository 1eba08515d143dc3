// BMP files (read only): strides and placement at every depth, run-length
// packets, order and malformed files; PIX files read and written.
#include <unistd.h>

#include <cstdlib>

#include "FileTableSupport.h"
#include "renderer/table/BmpFormat.h"
#include "renderer/table/TableRows.h"

namespace {

// Builds small BMP files byte by byte, and PIX files through the table's own writer, then opens
// them as tables and compares the texels or runs read back. The BMP palette follows a fixed
// formula that colourOf repeats, which lets expected images be written as palette indexes. A case
// usually writes its file into the scratch directory, opens it, moves rows while checking status
// and count, and releases the table. Compressed BMPs add an order of calls: the bottom row must be
// read first, or the whole image in one request.
class BmpPixTest : public TableTest {
  protected:
    ScratchDir dir_;
};

// A BMP with a palette of `entries` (entry i = B i, G 2i, R 3i) and the given bits.
Bytes bmpFile(int w, int h, int bits, int compression, const Bytes& pixelBits, int entries = -1) {
    // By default a paletted file gets every entry its depth can address, such as 16 at 4 bits, and
    // a 24-bit file gets none. Passing a smaller count makes a file whose palette is cut short.
    if (entries < 0) entries = bits == 24 ? 0 : 1 << bits;
    Bytes b = {'B', 'M'};
    // Pixels start after the 14-byte file header, the 40-byte information header and four bytes
    // per palette entry: a 1-bit file has them at 54 + 8 = 62.
    const uint32_t offset = 54 + 4 * entries;
    put32(b, offset + static_cast<uint32_t>(pixelBits.size()));
    put32(b, 0);
    put32(b, offset);
    // The information header's size sits at byte 14, with width at 18 and height at 22; the
    // malformed cases patch bytes at these positions.
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    put32(b, static_cast<uint32_t>(h));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(bits));
    put32(b, static_cast<uint32_t>(compression));
    put32(b, static_cast<uint32_t>(pixelBits.size()));
    put32(b, 2835);
    put32(b, 2835);
    // Zero colours used means the full palette of the depth, so an 8-bit file given only 3 entries
    // still promises 256 and ends too early.
    put32(b, 0);
    put32(b, 0);
    // Entries are stored as blue, green, red and a reserved byte. The casts keep the low eight
    // bits, so entry 100 stores red 300 - 256 = 44.
    for (int i = 0; i < entries; ++i)
        b.insert(b.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(2 * i),
                           static_cast<unsigned char>(3 * i), 0});
    b.insert(b.end(), pixelBits.begin(), pixelBits.end());
    return b;
}

// Gives the palette entry in the table's RGB order, the reverse of the file's: index 2 is stored
// as 2, 4, 6 and expected as 6, 4, 2.
Bytes colourOf(int index) {
    return {static_cast<unsigned char>(3 * index), static_cast<unsigned char>(2 * index),
            static_cast<unsigned char>(index)};
}

TEST(BmpStride, RowsArePaddedToFourBytes) {
    // Three pixels of 24 bits take 9 bytes, which pad to 12.
    EXPECT_EQ(bmpStride(24, 3), 12);
    EXPECT_EQ(bmpStride(1, 10), 4);
    // 33 bits spill into a fifth byte, so the row grows from 4 to 8 bytes.
    EXPECT_EQ(bmpStride(1, 33), 8);
    EXPECT_EQ(bmpStride(4, 9), 8);
    EXPECT_EQ(bmpStride(8, 5), 8);
}

// Each depth's rows: the first file row is the table's last.
TEST_F(BmpPixTest, UncompressedDepthsPlacePixels) {
    struct Case {
        const char* what;
        int w, h, bits;
        Bytes bits_;
        Bytes expected; // RGB of the table from the top row
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Bytes tenOnes;
    for (int x = 0; x < 10; ++x) {
        // Only the last pixel has index 1; a reader that took bits from the low end or stopped
        // after one byte would lose it.
        const Bytes c = colourOf(x == 9 ? 1 : 0);
        tenOnes.insert(tenOnes.end(), c.begin(), c.end());
    }
    // In the 24-bit case each 9-byte row carries three padding bytes. The second file row,
    // starting 11, 12, 13, becomes the top row and its first pixel turns into 13, 12, 11. At 4
    // bits the high half of a byte comes first, so 0x12, 0x30 reads as 1, 2, 3.
    const Case cases[] = {
        {"24-bit 3 x 2",
         3,
         2,
         24,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
         {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        // Pixel 9 of the row is bit 6 of its second byte.
        {"1-bit width 10", 10, 1, 1, {0x00, 0x40, 0, 0}, tenOnes},
        {"4-bit", 3, 1, 4, {0x12, 0x30, 0, 0}, cat({colourOf(1), colourOf(2), colourOf(3)})},
        {"8-bit 2 rows",
         2,
         2,
         8,
         {5, 6, 0, 0, 7, 8, 0, 0},
         cat({colourOf(7), colourOf(8), colourOf(5), colourOf(6)})},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.write("image.bmp", bmpFile(c.w, c.h, c.bits, 0, c.bits_));
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(table->format, FMT_BMP);
        EXPECT_NE(table->flags & TBL_NO_ALPHA, 0u);
        EXPECT_EQ(readImage(table, &status), c.expected) << c.what;
        EXPECT_EQ(status, 0);
        // A request over several rows gives the same texels.
        Bytes all(c.expected.size());
        const RowPos origin = {0, 0};
        int32_t delivered = 0;
        // The count is in texels and may run past a row end. Uncompressed rows can be fetched in
        // any order, so starting at the top, which lies last in the file, is allowed here.
        EXPECT_EQ(table->getRows(table, &origin, c.w * c.h, &delivered, all.data()), 0);
        EXPECT_EQ(delivered, c.w * c.h);
        EXPECT_EQ(all, c.expected) << c.what;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Run-length packets: repeats, line ends, literals, the bitmap end and deltas.
TEST_F(BmpPixTest, RunLengthPackets) {
    struct Case {
        const char* what;
        int w, bits;
        Bytes packets;
        Bytes expected; // indexes of the row
        // Expected from the read, not from opening: packets are decoded only when rows are asked
        // for, so a file with bad packets still opens with status 0.
        ZvStatus status;
    };
    // A packet is a count and a value, while a leading zero starts an escape or a literal. In the
    // short line, three fives and a line end leave the fourth pixel at index 0. The RLE8 literal
    // of three bytes is followed by one padding byte to reach an even length, and the next packet
    // starts after it. In RLE4 the run 0x05, 0x12 alternates the two halves of its value: 1, 2, 1,
    // 2, 1.
    const Case cases[] = {
        {"RLE8 repeat ends line", 3, 8, {0x03, 0x05, 0x00, 0x00}, {5, 5, 5}, 0},
        {"RLE8 short line", 4, 8, {0x03, 0x05, 0x00, 0x00}, {5, 5, 5, 0}, 0},
        {"RLE8 literal padded", 4, 8, {0x00, 0x03, 1, 2, 3, 0, 0x01, 9}, {1, 2, 3, 9}, 0},
        {"RLE8 end of bitmap", 3, 8, {0x00, 0x01}, {}, tableStatus(BAD_FILE)},
        {"RLE8 delta", 3, 8, {0x00, 0x02, 1, 1}, {}, tableStatus(NOT_SUPPORTED)},
        {"RLE8 truncated", 3, 8, {0x02}, {}, tableStatus(READ_ERROR)},
        {"RLE4 alternating", 5, 4, {0x05, 0x12}, {1, 2, 1, 2, 1}, 0},
        {"RLE4 literal", 3, 4, {0x00, 0x03, 0x45, 0x60}, {4, 5, 6}, 0},
    };
    for (const Case& c : cases) {
        // Compression 1 is RLE8 and 2 is RLE4, and each must match the file's depth.
        const std::string path =
            dir_.write("rle.bmp", bmpFile(c.w, 1, c.bits, c.bits == 8 ? 1 : 2, c.packets));
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_NE(table->flags & TBL_SEQ_READ, 0u);
        Bytes row(static_cast<size_t>(c.w) * 3);
        const RowPos origin = {0, 0};
        int32_t delivered = 0;
        EXPECT_EQ(table->getRows(table, &origin, c.w, &delivered, row.data()), c.status) << c.what;
        // The row's content is compared only after a successful read; a failed one promises
        // nothing about the buffer.
        if (c.status == 0) {
            Bytes expected;
            for (const unsigned char i : c.expected) {
                const Bytes colour = colourOf(i);
                expected.insert(expected.end(), colour.begin(), colour.end());
            }
            EXPECT_EQ(row, expected) << c.what;
        }
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Pixels a line codes past the width are dropped up to its end-of-line
// escape; they never reach the next row.
TEST_F(BmpPixTest, PacketsPastTheWidthAreDropped) {
    struct Case {
        const char* what;
        int bits;
        Bytes packets;
        Bytes bottom, top; // indexes of the file's first and second row
        ZvStatus status;
    };
    // With width 3, a run of 4 keeps three pixels and the fourth is dropped. After a filled row
    // the decoder goes on consuming packets until the line end: a bitmap end met there is
    // BAD_FILE, because a row is still owed, and running out of bytes is READ_ERROR. The last row
    // needs no line end, as the third case shows by stopping right after 0x03, 0x05.
    const Case cases[] = {
        {"run past the width",
         8,
         {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x01},
         {1, 1, 1},
         {2, 2, 2},
         0},
        {"literal past the width",
         8,
         {0x00, 0x04, 1, 2, 3, 4, 0x00, 0x00, 0x03, 0x05, 0x00, 0x01},
         {1, 2, 3},
         {5, 5, 5},
         0},
        {"packets after a filled row",
         8,
         {0x03, 0x01, 0x02, 0x07, 0x00, 0x03, 8, 8, 8, 0, 0x00, 0x00, 0x03, 0x05},
         {1, 1, 1},
         {5, 5, 5},
         0},
        {"RLE4 run past the width",
         4,
         {0x05, 0x12, 0x00, 0x00, 0x00, 0x04, 0x34, 0x56, 0x00, 0x00},
         {1, 2, 1},
         {3, 4, 5},
         0},
        {"bitmap ends before the next row",
         8,
         {0x03, 0x01, 0x00, 0x01},
         {},
         {},
         tableStatus(BAD_FILE)},
        {"no line end after a filled row",
         8,
         {0x03, 0x01, 0x03, 0x02},
         {},
         {},
         tableStatus(READ_ERROR)},
    };
    for (const Case& c : cases) {
        const std::string path =
            dir_.write("wide.bmp", bmpFile(3, 2, c.bits, c.bits == 8 ? 1 : 2, c.packets));
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.what;
        Bytes image(18);
        const RowPos origin = {0, 0};
        int32_t delivered = 0;
        // Six texels cover both rows in one request, so the decoder has to get past the first
        // line's surplus before it can start the second.
        EXPECT_EQ(table->getRows(table, &origin, 6, &delivered, image.data()), c.status) << c.what;
        if (c.status == 0) {
            Bytes expected;
            // Top goes first because the table starts at the top row, although bottom is the row
            // the file codes first.
            for (const Bytes* row : {&c.top, &c.bottom})
                for (const unsigned char i : *row) {
                    const Bytes colour = colourOf(i);
                    expected.insert(expected.end(), colour.begin(), colour.end());
                }
            EXPECT_EQ(image, expected) << c.what;
        }
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// A compressed image reads in file order; a run table takes it in one call.
TEST_F(BmpPixTest, CompressedImagesReadInFileOrder) {
    // File row 0 (table row 1) is 1 1; file row 1 (table row 0) is 2 3.
    const Bytes packets = {0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    const std::string path = dir_.write("two.bmp", bmpFile(2, 2, 8, 1, packets));
    ZvStatus status = 0;
    Table* table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    Bytes row(6);
    int32_t delivered = 0;
    const RowPos top = {0, 0};
    // Table row 0 is the second row in the file, so asking for it alone would skip file row 0,
    // which a sequential table refuses.
    EXPECT_EQ(table->getRows(table, &top, 2, &delivered, row.data()),
              tableStatus(SEQUENTIAL_READ_ONLY));
    EXPECT_EQ(releaseTable(table), 0);

    // Bottom row first walks the file forward; so does one request for the whole image.
    const Bytes image = {6, 4, 2, 9, 6, 3, 3, 2, 1, 3, 2, 1};
    // Each pass opens the file anew, so decoding starts again from the first packet.
    for (const bool whole : {false, true}) {
        table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
        ASSERT_EQ(status, 0);
        Bytes all(12);
        if (whole) {
            EXPECT_EQ(table->getRows(table, &top, 4, &delivered, all.data()), 0);
            EXPECT_EQ(delivered, 4);
        } else {
            // Row 1 is read before row 0 to follow the file, while the offset 6 * y puts each row
            // at its place in the top-down image.
            for (const int y : {1, 0}) {
                const RowPos at = {0, y};
                EXPECT_EQ(table->getRows(table, &at, 2, &delivered, all.data() + 6 * y), 0) << y;
            }
        }
        EXPECT_EQ(all, image) << (whole ? "one request" : "row by row");
        EXPECT_EQ(releaseTable(table), 0);
    }

    table = openFileTable(&context_, TD_SBRUN, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    SBRun runs[4];
    ASSERT_EQ(table->getRows(table, &top, 4, &delivered, runs), 0);
    // The image's indexes are 2, 3, 1, 1 from the top, which makes three runs. Red is three times
    // the index, hence 6, 9 and 3, and the last run counts 2.
    ASSERT_EQ(delivered, 3);
    EXPECT_EQ(runs[0].count, 1);
    EXPECT_EQ(runs[0].r, 6);
    EXPECT_EQ(runs[1].r, 9);
    EXPECT_EQ(runs[2].count, 2);
    EXPECT_EQ(runs[2].r, 3);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(BmpPixTest, MalformedBmpsAnswerStatus) {
    // A 4 x 4 image at 24 bits needs 48 bytes of pixels, but only 20 are there. Opening succeeds
    // and the shortage shows in the read.
    Bytes truncated = bmpFile(4, 4, 24, 0, Bytes(20, 1));
    Bytes badSize = bmpFile(2, 2, 24, 0, Bytes(16, 1));
    badSize[14] = 12; // an information header shorter than 40
    Bytes negative = bmpFile(2, 2, 24, 0, Bytes(16, 1));
    // Byte 25 is the top byte of the little-endian height, so 2 becomes 0xFF000002, negative as a
    // signed number.
    negative[25] = 0xFF; // height below 0
    struct Case {
        const char* what;
        Bytes file;
        ZvStatus open;
        ZvStatus read;
    };
    const Case cases[] = {
        {"short header", Bytes{'B', 'M', 0, 0, 0}, tableStatus(READ_ERROR), 0},
        {"16 bits", bmpFile(2, 2, 16, 0, Bytes(16, 1)), tableStatus(BAD_FILE), 0},
        {"RLE8 on 24 bits", bmpFile(2, 2, 24, 1, Bytes(16, 1)), tableStatus(BAD_FILE), 0},
        {"small info header", badSize, tableStatus(BAD_FILE), 0},
        {"negative height", negative, tableStatus(BAD_FILE), 0},
        {"short palette", bmpFile(2, 2, 8, 0, {}, 3), tableStatus(READ_ERROR), 0},
        {"truncated pixels", truncated, 0, tableStatus(READ_ERROR)},
    };
    for (const Case& c : cases) {
        ZvStatus status = 0;
        Table* table =
            openFileTable(&context_, TD_RGBA8, dir_.write("bad.bmp", c.file), nullptr, &status);
        EXPECT_EQ(status, c.open) << c.what;
        // A read is tried only on a table that opened, so the read status of the other cases is
        // unused.
        if (status == 0) {
            Bytes image(static_cast<size_t>(table->resolution[0]) * table->resolution[1] * 4);
            const RowPos origin = {0, 0};
            int32_t delivered = 0;
            EXPECT_EQ(table->getRows(table, &origin, table->resolution[0] * table->resolution[1],
                                     &delivered, image.data()),
                      c.read)
                << c.what;
        }
        // Release must answer 0 for whatever the open handed back, including after a failure.
        EXPECT_EQ(releaseTable(table), 0);
    }
}

TEST_F(BmpPixTest, BmpTablesAreNotWritten) {
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_RGBA8, dir_.write("w.bmp", bmpFile(1, 1, 24, 0, {1, 2, 3, 0})),
                      nullptr, &status);
    ASSERT_EQ(status, 0);
    const RowPos origin = {0, 0};
    int32_t taken = 0;
    EXPECT_EQ(table->putRows(table, &origin, 1, &taken, "abcd"), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(table->writeHeader(table), tableStatus(NOT_SUPPORTED));
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(BmpPixTest, PixFilesWriteAndReadRGBA) {
    ZvStatus status = 0;
    const std::string path = dir_.file("image.pix");
    Table* table = makeFileTable(&context_, TD_RGBA8, 16, 8, FMT_PIX, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    Bytes texels(16 * 8 * 4);
    // Because 7 is odd, the values run through all 256 bytes before they repeat, so shifted or
    // swapped texels show up.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(writeImage(table, texels), 0);
    EXPECT_EQ(releaseTable(table), 0);
    // The file is the texels alone, with no header before them.
    EXPECT_EQ(fileBytes(path), texels);

    // With no header to read a size from, the resolution has to come from the argument string;
    // leaving it out makes the open fail.
    table = openFileTable(&context_, TD_RGBA8, path, "format=12", &status);
    EXPECT_EQ(status, tableStatus(INFO_MISSING));
    EXPECT_EQ(releaseTable(table), 0);
    table = openFileTable(&context_, TD_RGB8, path, "format=12 resolution=16,8", &status);
    ASSERT_EQ(status, 0);
    const Bytes rgb = readImage(table, &status);
    EXPECT_EQ(status, 0);
    // Reading as RGB drops alpha, so texel i moves from offset 4 * i in the file to 3 * i in the
    // image.
    for (size_t i = 0; i < 16 * 8; ++i) {
        ASSERT_EQ(rgb[3 * i], texels[4 * i]);
        ASSERT_EQ(rgb[3 * i + 2], texels[4 * i + 2]);
    }
    EXPECT_EQ(releaseTable(table), 0);

    // A truncated file: READ_ERROR and nothing delivered.
    Bytes cut = texels;
    // A row takes 16 * 4 = 64 bytes, so the second row finds only 36 of the 64 it needs.
    cut.resize(100);
    table = openFileTable(&context_, TD_RGBA8, dir_.write("cut.pix", cut),
                          "format=12 resolution=16,8", &status);
    ASSERT_EQ(status, 0);
    Bytes row(64);
    const RowPos second = {0, 1};
    // Starts at a nonzero value so that the later check proves the failed read reset it.
    int32_t delivered = 5;
    EXPECT_EQ(table->getRows(table, &second, 16, &delivered, row.data()), tableStatus(READ_ERROR));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(releaseTable(table), 0);
}

TEST_F(BmpPixTest, PixRunsCrossRowsBothWays) {
    ZvStatus status = 0;
    const std::string path = dir_.file("runs.pix");
    Table* table = makeFileTable(&context_, TD_SBRUN, 3, 2, FMT_PIX, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    // The first run has 4 texels in a table 3 wide: it fills row 0 and the first texel of row 1,
    // and the second run supplies the last two.
    const SBRun runs[2] = {{4, 1, 2, 3, 4}, {2, 9, 9, 9, 9}};
    const RowPos origin = {0, 0};
    int32_t taken = 0;
    ASSERT_EQ(table->putRows(table, &origin, 2, &taken, runs), 0);
    // The call was given 2 runs, but the amount taken is reported in texels: 4 + 2 = 6.
    EXPECT_EQ(taken, 6);
    EXPECT_EQ(releaseTable(table), 0);
    const Bytes file = fileBytes(path);
    ASSERT_EQ(file.size(), 24u);
    // Bytes 12 to 15 are the first texel of row 1, which shows that the run carried over the row
    // end.
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{1, 2, 3, 4}));
    table = openFileTable(&context_, TD_SBRUN, path, "format=12 resolution=3,2", &status);
    ASSERT_EQ(status, 0);
    SBRun back[6];
    int32_t delivered = 0;
    ASSERT_EQ(table->getRows(table, &origin, 6, &delivered, back), 0);
    // Reading turns the units round: 6 texels are requested and 2 runs are delivered, the first
    // again crossing the row end.
    ASSERT_EQ(delivered, 2);
    EXPECT_EQ(back[0].count, 4);
    EXPECT_EQ(back[1].count, 2);
    EXPECT_EQ(releaseTable(table), 0);
}

// The image tool takes a written PIX as raw RGBA of its size, through a PNG.
TEST_F(BmpPixTest, ImageToolReadsPix) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    ZvStatus status = 0;
    const std::string path = dir_.file("tool.pix");
    Table* table = makeFileTable(&context_, TD_RGBA8, 2, 2, FMT_PIX, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    // Alpha values of 128 and 4 would expose a step that dropped alpha or multiplied the colours
    // by it.
    const Bytes texels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 4};
    EXPECT_EQ(writeImage(table, texels), 0);
    EXPECT_EQ(releaseTable(table), 0);
    const std::string png = dir_.file("tool.png");
    // Raw RGBA carries no size or depth, so both must be given on the command line.
    commandOutput("convert -size 2x2 -depth 8 rgba:" + path + " " + png + " 2>&1");
    EXPECT_EQ(commandOutput("identify -format '%w %h' " + png + " 2>&1"), "2 2");
    const std::string raw = dir_.file("tool.rgba");
    commandOutput("convert " + png + " -depth 8 rgba:" + raw + " 2>&1");
    EXPECT_EQ(fileBytes(raw), texels);
}

} // namespace

namespace {

// Failures of the PIX file itself: a file that cannot be positioned answers
// SEEK_ERROR, a failed write WRITE_ERROR, each with nothing moved.
TEST_F(BmpPixTest, PixFileFailuresAnswerTheirOwnStatus) {
    // A pipe cannot seek; the file name reaches it through the process's descriptors.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    // Naming the descriptor under /proc/self/fd lets the table open the pipe by path; this relies
    // on Linux.
    const std::string pipePath = "/proc/self/fd/" + std::to_string(ends[1]);
    ZvStatus status = 0;
    Table* table = openFileTable(&context_, TD_RGBA8, pipePath, "format=12 resolution=4,4", &status,
                                 TBL_MODE_READ_WRITE);
    ASSERT_EQ(status, 0);
    Bytes row(16, 7);
    // Row 1 lies 4 * 4 = 16 bytes into the file, so the table has to position itself before moving
    // any data.
    const RowPos second = {0, 1};
    int32_t moved = 5;
    EXPECT_EQ(table->getRows(table, &second, 4, &moved, row.data()), tableStatus(SEEK_ERROR));
    EXPECT_EQ(moved, 0);
    // Set again because the read above left it at 0, which would hide a write that never touched
    // it.
    moved = 5;
    EXPECT_EQ(table->putRows(table, &second, 4, &moved, row.data()), tableStatus(SEEK_ERROR));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(releaseTable(table), 0);
    ::close(ends[0]);
    ::close(ends[1]);

    // A device that takes no bytes: the write fails, the positioning does not.
    table = makeFileTable(&context_, TD_RGBA8, 4, 4, FMT_PIX, "/dev/full", nullptr, &status);
    ASSERT_EQ(status, 0);
    moved = 5;
    EXPECT_EQ(table->putRows(table, &second, 4, &moved, row.data()), tableStatus(WRITE_ERROR));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(releaseTable(table), 0);
}

} // namespace
