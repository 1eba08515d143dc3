// TGA files: the written layout and packets, reading every image kind,
// random rows of compressed files, malformed files, and an independent reader.
#include <cstdlib>

#include "FileTableSupport.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TgaFormat.h"

namespace {

// Writes TGA files through file tables and checks their bytes, then reads them back; other files
// are built by hand from tgaHeader and opened through openFileTable. The tests share one
// convention: table row 0 is the top of the image, while a file stores the bottom row first unless
// its descriptor has bit 0x20. Written tables are released before their file is inspected, because
// release runs the finish and close steps. Files live in dir_, a fresh directory for each test, so
// names may repeat between tests and later cases in a loop overwrite earlier ones.
class TgaTest : public TableTest {
  protected:
    ScratchDir dir_;
};

// A hand-made TGA header.
Bytes tgaHeader(int type, int w, int h, int depth, int descriptor = 0, int idLength = 0,
                int mapType = 0, int mapFirst = 0, int mapLength = 0, int entrySize = 0) {
    // The fields add up to the fixed 18 bytes of a TGA header. The caller appends what follows in
    // file order: the id text, the colour map, then the pixels.
    Bytes b = {static_cast<unsigned char>(idLength), static_cast<unsigned char>(mapType),
               static_cast<unsigned char>(type)};
    put16(b, mapFirst);
    put16(b, mapLength);
    b.push_back(static_cast<unsigned char>(entrySize));
    // These two are the X and Y origin of the image, which the tests leave at zero.
    put16(b, 0);
    put16(b, 0);
    put16(b, w);
    put16(b, h);
    b.push_back(static_cast<unsigned char>(depth));
    b.push_back(static_cast<unsigned char>(descriptor));
    return b;
}

TEST_F(TgaTest, PlainWriteIsBottomRowFirstInBGRA) {
    ZvStatus status = 0;
    const std::string path = dir_.file("plain.tga");
    Table* table = makeFileTable(&context_, TD_RGBA8, 2, 2, FMT_TGA, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    const Bytes texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(writeImage(table, texels), 0);
    EXPECT_EQ(releaseTable(table), 0);
    const Bytes file = fileBytes(path);
    ASSERT_EQ(file.size(), 18u + 16u);
    // Type 2 is uncompressed true colour. Bytes 12 and 14 are the low bytes of width and height,
    // byte 16 is the depth, and the descriptor 8 means eight alpha bits with the origin at the
    // bottom left.
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12], 2);
    EXPECT_EQ(file[14], 2);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 8);
    const Bytes pixels(file.begin() + 18, file.end());
    // The second table row, 9 to 16, comes first. Its first pixel R 9, G 10, B 11, A 12 is stored
    // as 11, 10, 9, 12; alpha keeps its place.
    EXPECT_EQ(pixels, (Bytes{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));
}

// Packets of a compressed row: runs of equal pixels, raw stretches, and the 128 limit.
TEST_F(TgaTest, CompressedRowsBecomePackets) {
    struct Case {
        std::vector<int> colours; // one grey per pixel
        Bytes packetHeaders;      // the header bytes in order
    };
    // A header holds the pixel count less one, with 0x80 added for a run. Five equal pixels give
    // 0x80 + 4 = 0x84. 200 exceed the limit and split into 128 (0xFF) and 72 (0x80 + 71 = 0xC7).
    // The third row gives two raw pixels (0x01), a run of three (0x82) and one raw pixel (0x00).
    const Case cases[] = {
        {{7, 7, 7, 7, 7}, {0x84}}, // one run packet and exactly one pixel
        {std::vector<int>(200, 9), {0xFF, 0xC7}},
        {{1, 2, 3, 3, 3, 4}, {0x01, 0x82, 0x00}},
    };
    for (const Case& c : cases) {
        ZvStatus status = 0;
        const std::string path = dir_.file("packed.tga");
        const int w = static_cast<int>(c.colours.size());
        Table* table =
            makeFileTable(&context_, TD_RGBA8, w, 1, FMT_TGA, path, "compress=1", &status);
        ASSERT_EQ(status, 0);
        Bytes texels;
        // Only the red byte carries the value; the others are constant, so two pixels are equal
        // exactly when their numbers are.
        for (const int g : c.colours)
            texels.insert(texels.end(), {static_cast<unsigned char>(g), 0, 0, 255});
        EXPECT_EQ(writeImage(table, texels), 0);
        EXPECT_EQ(releaseTable(table), 0);
        const Bytes file = fileBytes(path);
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[2], 10);
        Bytes headers;
        size_t at = 18;
        while (at < file.size()) {
            const unsigned char h = file[at];
            headers.push_back(h);
            // A run stores one 4-byte pixel whatever its length, and a raw packet stores each of
            // its pixels. So 0x84 takes 5 bytes in all, and 0x01 takes 1 + 2 * 4 = 9.
            at += 1 + ((h & 0x80) != 0 ? 4 : 4 * ((h & 0x7F) + 1));
        }
        // The walk must land exactly on the end: an overshoot means a cut packet, and bytes left
        // over would have been taken for more headers.
        EXPECT_EQ(at, file.size());
        EXPECT_EQ(headers, c.packetHeaders);
    }
}

TEST_F(TgaTest, CompressedRowsGoBottomUpOnly) {
    ZvStatus status = 0;
    const std::string path = dir_.file("order.tga");
    Table* table = makeFileTable(&context_, TD_RGBA8, 2, 4, FMT_TGA, path, "compress=1", &status);
    ASSERT_EQ(status, 0);
    const Bytes row(8, 1);
    // Packed rows differ in length, so the place of a row is known only once the rows before it in
    // the file are written. The top row is the last of those and is refused as the first write.
    const RowPos top = {0, 0};
    int32_t taken = 0;
    EXPECT_EQ(table->putRows(table, &top, 2, &taken, row.data()),
              tableStatus(SEQUENTIAL_WRITE_ONLY));
    // Row 3 of 4 is the bottom row, the first one in the file.
    const RowPos bottom = {0, 3};
    EXPECT_EQ(table->putRows(table, &bottom, 2, &taken, row.data()), 0);
    // Three rows were never written, and release still answers 0.
    EXPECT_EQ(releaseTable(table), 0);
}

// Written files read back the same, raw and compressed, at every written depth.
TEST_F(TgaTest, WrittenFilesReadBack) {
    const int w = 7, h = 5;
    Bytes texels;
    // Green falls by one with each pixel, so no two neighbours are equal and the compressed
    // variants consist of raw packets. Alpha changes from 255 to 128 at pixel 10, inside the
    // second row, so lost or shifted alpha shows up.
    for (int i = 0; i < w * h; ++i)
        texels.insert(texels.end(),
                      {static_cast<unsigned char>(i / 3 * 8), static_cast<unsigned char>(255 - i),
                       40, static_cast<unsigned char>(i < 10 ? 255 : 128)});
    for (const char* options : {"", "compress=1", "pixeldepth=24", "pixeldepth=24 compress=1"}) {
        ZvStatus status = 0;
        const std::string path = dir_.file("round.tga");
        Table* table = makeFileTable(&context_, TD_RGBA8, w, h, FMT_TGA, path, options, &status);
        ASSERT_EQ(status, 0) << options;
        EXPECT_EQ(writeImage(table, texels, true), 0);
        EXPECT_EQ(releaseTable(table), 0);
        Table* back = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << options;
        const Bytes read = readImage(back, &status);
        EXPECT_EQ(status, 0);
        // The option text tells whether the file has alpha: 24-bit pixels have no room for it, and
        // the reader then fills in 255 and sets TBL_NO_ALPHA.
        const bool alpha = std::string(options).find("24") == std::string::npos;
        Bytes expected = texels;
        if (!alpha)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_EQ(read, expected) << options;
        EXPECT_EQ((back->flags & TBL_NO_ALPHA) != 0, !alpha);
        EXPECT_EQ(releaseTable(back), 0);
    }
}

// Compressed rows read in any order, with packets that run across row ends.
TEST_F(TgaTest, RandomRowsOfCompressedFile) {
    const int w = 6, h = 25;
    Bytes file = tgaHeader(10, w, h, 24);
    // One long run over rows 0 to 2 (18 pixels), then per row a raw packet of
    // six changing pixels, split 4 + 2 across neighbouring rows at times.
    file.push_back(0x80 | 17);
    // The file order is blue, green, red, so these bytes read back as R 3, G 2, B 1.
    file.insert(file.end(), {1, 2, 3});
    std::vector<Bytes> fileRows(h);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < w; ++x)
            fileRows[r].insert(fileRows[r].end(), {3, 2, 1});
    Bytes pixels;
    for (int r = 3; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // The largest value is 24 * 10 + 5 = 245, so v + 2 still fits in a byte and no two
            // pixels in these rows are equal.
            const unsigned char v = static_cast<unsigned char>(r * 10 + x);
            pixels.insert(pixels.end(), {v, static_cast<unsigned char>(v + 1),
                                         static_cast<unsigned char>(v + 2)});
            // The expected rows are kept as R, G, B, the reverse of the order in which the same
            // pixel goes into the file.
            fileRows[r].insert(fileRows[r].end(), {static_cast<unsigned char>(v + 2),
                                                   static_cast<unsigned char>(v + 1), v});
        }
    // Raw packets of 9 pixels cross every other row end.
    for (size_t at = 0; at < pixels.size() / 3;) {
        // 22 rows of 6 pixels make 132: fourteen packets of 9 and a last one of 6. A packet
        // therefore often starts in the middle of a row, and a reader that goes back to such a row
        // has to resume inside a packet.
        const size_t n = std::min<size_t>(9, pixels.size() / 3 - at);
        file.push_back(static_cast<unsigned char>(n - 1));
        file.insert(file.end(), pixels.begin() + at * 3, pixels.begin() + (at + n) * 3);
        at += n;
    }
    const std::string path = dir_.write("random.tga", file);
    ZvStatus status = 0;
    Table* table = openFileTable(&context_, TD_RGB8, path, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(table->flags & TBL_RUNS, 0u);
    // The order jumps from one end to the other and back, so most rows cannot be reached by simply
    // reading on. Rows 24, 23 and 22 lie within the long run at the start of the file.
    for (const int y : {0, 24, 13, 14, 2, 23, 11, 12, 1, 22, 5}) {
        Bytes row(w * 3);
        const RowPos at = {0, y};
        int32_t delivered = 0;
        ASSERT_EQ(table->getRows(table, &at, w, &delivered, row.data()), 0);
        // The file is stored bottom up: table row 0 is file row 24, and table row 24 is file row
        // 0.
        EXPECT_EQ(row, fileRows[h - 1 - y]) << "row " << y;
    }
    EXPECT_EQ(releaseTable(table), 0);
}

// Every image type and the pixel depths read as R, G, B, A.
TEST_F(TgaTest, ImageKindsDecode) {
    struct Case {
        const char* what;
        Bytes file;
        Bytes rgba; // of the single pixel
        // Whether TBL_NO_ALPHA must be set, which tells a real alpha of 255 from one that was
        // filled in.
        bool noAlpha;
    };
    auto with = [](Bytes b, const Bytes& tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // 16-bit pixels are little-endian with five bits each for red, green and blue from the top:
    // 0x7C00 is red, 0x03E0 green and 0x001F blue. Mapped pixels count from the map's first index,
    // so index 5 with first index 5 takes entry 0. An index outside the map, such as 200 with two
    // entries or 3 with first index 100, reads as opaque black. The plain 32-bit case keeps its
    // alpha although its descriptor declares no alpha bits.
    const Case cases[] = {
        {"grey", with(tgaHeader(3, 1, 1, 8), {77}), {77, 77, 77, 255}, true},
        {"grey packed", with(tgaHeader(11, 1, 1, 8), {0x80, 90}), {90, 90, 90, 255}, true},
        {"16-bit white", with(tgaHeader(2, 1, 1, 16), {0xFF, 0x7F}), {255, 255, 255, 255}, true},
        {"16-bit red", with(tgaHeader(2, 1, 1, 16), {0x00, 0x7C}), {255, 0, 0, 255}, true},
        {"24-bit", with(tgaHeader(2, 1, 1, 24), {1, 2, 3}), {3, 2, 1, 255}, true},
        {"32-bit", with(tgaHeader(2, 1, 1, 32), {1, 2, 3, 4}), {3, 2, 1, 4}, false},
        {"mapped 24",
         with(tgaHeader(1, 1, 1, 8, 0, 0, 1, 0, 2, 24), {9, 9, 9, 10, 20, 30, 1}),
         {30, 20, 10, 255},
         true},
        {"mapped 32 alpha",
         with(tgaHeader(9, 1, 1, 8, 0, 0, 1, 5, 1, 32), {10, 20, 30, 40, 0x80, 5}),
         {30, 20, 10, 40},
         false},
        {"mapped 16",
         with(tgaHeader(1, 1, 1, 8, 0, 0, 1, 0, 1, 16), {0x1F, 0x00, 0}),
         {0, 0, 255, 255},
         true},
        {"16-bit packed",
         with(tgaHeader(10, 1, 1, 16), {0x80, 0xE0, 0x03}),
         {0, 255, 0, 255},
         true},
        {"32-bit packed",
         with(tgaHeader(10, 1, 1, 32, 8), {0x00, 1, 2, 3, 4}),
         {3, 2, 1, 4},
         false},
        {"mapped out of range",
         with(tgaHeader(1, 1, 1, 8, 0, 0, 1, 0, 2, 24), {9, 9, 9, 10, 20, 30, 200}),
         {0, 0, 0, 255},
         true},
        {"mapped below first",
         with(tgaHeader(1, 1, 1, 8, 0, 0, 1, 100, 1, 24), {9, 9, 9, 3}),
         {0, 0, 0, 255},
         true},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.write("kind.tga", c.file);
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << c.what;
        Bytes rgba(4);
        const RowPos at = {0, 0};
        int32_t delivered = 0;
        EXPECT_EQ(table->getRows(table, &at, 1, &delivered, rgba.data()), 0) << c.what;
        EXPECT_EQ(rgba, c.rgba) << c.what;
        EXPECT_EQ((table->flags & TBL_NO_ALPHA) != 0, c.noAlpha) << c.what;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

TEST_F(TgaTest, IdTextNamesTheTable) {
    // The id text of 3 bytes lies between the header and the pixels, so a reader that failed to
    // skip it would take "sky" for the pixel.
    Bytes file = tgaHeader(2, 1, 1, 24, 0, 3);
    file.insert(file.end(), {'s', 'k', 'y', 1, 2, 3});
    ZvStatus status = 0;
    Table* table = openFileTable(&context_, TD_RGBA8, dir_.write("id.tga", file), nullptr, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(table->name, nullptr);
    // The file stores no terminator; the length comes from the header, and the name has to be
    // terminated by the reader.
    EXPECT_STREQ(table->name, "sky");
    EXPECT_EQ(releaseTable(table), 0);
}

// A top-left origin reads the right way up.
TEST_F(TgaTest, TopOriginReadsUpright) {
    // Bit 0x20 puts the origin at the top left, so the first pixel in the file is table row 0 and
    // no row is flipped.
    Bytes file = tgaHeader(2, 1, 2, 24, 0x20);
    file.insert(file.end(), {1, 1, 1, 2, 2, 2});
    ZvStatus status = 0;
    Table* table = openFileTable(&context_, TD_RGB8, dir_.write("top.tga", file), nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readImage(table, &status), (Bytes{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(table->flags & TBL_BOTTOM_UP, 0u);
    // The count is in pixels and may pass a row end: 2 pixels of a table that is one pixel wide
    // cover both rows, 6 bytes in all.
    Bytes both(6);
    const RowPos origin = {0, 0};
    int32_t delivered = 0;
    EXPECT_EQ(table->getRows(table, &origin, 2, &delivered, both.data()), 0);
    EXPECT_EQ(both, (Bytes{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(releaseTable(table), 0);
}

// Run tables get runs that end at row ends.
TEST_F(TgaTest, RunTablesGetRunsPerRow) {
    Bytes file = tgaHeader(10, 3, 2, 24);
    // 0x85 is a run of 6 pixels, which covers both rows of 3 in a single packet.
    file.insert(file.end(), {0x85, 5, 5, 5});
    ZvStatus status = 0;
    Table* table =
        openFileTable(&context_, TD_SBRUN, dir_.write("runs.tga", file), nullptr, &status);
    ASSERT_EQ(status, 0);
    SBRun runs[6];
    const RowPos at = {0, 0};
    int32_t delivered = 0;
    ASSERT_EQ(table->getRows(table, &at, 6, &delivered, runs), 0);
    // The answer counts runs, not pixels: the packet is cut at the row end, so two runs of 3 stand
    // for the 6 pixels.
    ASSERT_EQ(delivered, 2);
    EXPECT_EQ(runs[0].count, 3);
    EXPECT_EQ(runs[1].count, 3);
    EXPECT_EQ(runs[1].r, 5);
    EXPECT_EQ(releaseTable(table), 0);
}

// Malformed files answer a status and read nothing out of bounds.
TEST_F(TgaTest, MalformedFilesAnswerStatus) {
    struct Case {
        const char* what;
        Bytes file;
        // An open that fails makes the read status meaningless, so those cases leave it at 0 and
        // the loop skips the read.
        ZvStatus open; // of OpenTable
        ZvStatus read; // of reading row 0 when it opened
    };
    auto with = [](Bytes b, const Bytes& tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // Faults in the header, id text or map stop the open; missing pixel data shows only when a row
    // is read. The short map promises 200 * 3 = 600 bytes and has 3. The short packet announces 6
    // raw pixels, 18 bytes, and has 2.
    const Case cases[] = {
        {"short header", Bytes{0, 0, 2, 0}, tableStatus(READ_ERROR), 0},
        {"type 4", tgaHeader(4, 1, 1, 24), tableStatus(FORMAT_NOT_SUPPORTED), 0},
        {"depth 12", tgaHeader(2, 1, 1, 12), tableStatus(FORMAT_NOT_SUPPORTED), 0},
        {"zero width", tgaHeader(2, 0, 1, 24), tableStatus(FORMAT_NOT_SUPPORTED), 0},
        {"mapped without map", tgaHeader(1, 1, 1, 8), tableStatus(FORMAT_NOT_SUPPORTED), 0},
        {"short map", with(tgaHeader(1, 1, 1, 8, 0, 0, 1, 0, 200, 24), {1, 2, 3}),
         tableStatus(READ_ERROR), 0},
        {"short id", with(tgaHeader(2, 1, 1, 24, 0, 40), {1}), tableStatus(READ_ERROR), 0},
        {"short pixels", with(tgaHeader(2, 4, 4, 24), {1, 2, 3}), 0, tableStatus(READ_ERROR)},
        {"short packets", with(tgaHeader(10, 4, 4, 24), {0x05, 1, 2}), 0, tableStatus(READ_ERROR)},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.write("bad.tga", c.file);
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
        EXPECT_EQ(status, c.open) << c.what;
        if (status == 0) {
            Bytes row(16 * 4);
            // Row 0 is the top and so the last row in these bottom-up files, which puts it beyond
            // the few bytes that exist.
            const RowPos at = {0, 0};
            int32_t delivered = 0;
            EXPECT_EQ(table->getRows(table, &at, table->resolution[0], &delivered, row.data()),
                      c.read)
                << c.what;
        }
        // Release also runs after a failed open, so whatever the open left behind is given back
        // and the memory check in TearDown holds.
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// An independent reader sees the same pixels in the files written here.
TEST_F(TgaTest, ImageToolReadsWrittenFiles) {
    // The shell's own lookup decides whether the tool exists; without it the test is skipped and
    // does not fail.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    const int w = 3, h = 2;
    // Alpha is 255 throughout, so the 24-bit variants lose nothing and one expected image serves
    // for all four option texts.
    const Bytes texels = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                          10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255};
    for (const char* options : {"", "compress=1", "pixeldepth=24", "pixeldepth=24 compress=1"}) {
        ZvStatus status = 0;
        const std::string path = dir_.file("tool.tga");
        Table* table = makeFileTable(&context_, TD_RGBA8, w, h, FMT_TGA, path, options, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(writeImage(table, texels, true), 0);
        EXPECT_EQ(releaseTable(table), 0);
        // Error output is merged into the compared text, so even a warning from the tool about the
        // file fails the check.
        EXPECT_EQ(commandOutput("identify -format '%w %h' " + path + " 2>&1"), "3 2") << options;
        const std::string raw = dir_.file("tool.rgba");
        // The tool is told to apply the file's orientation, since the raw output has to start with
        // the top row as texels does.
        commandOutput("convert " + path + " -auto-orient -depth 8 rgba:" + raw + " 2>&1");
        EXPECT_EQ(fileBytes(raw), texels) << options;
    }
}

// A 16-bit file keeps the top five bits of each channel and reads them back
// expanded; it has no alpha bits. The image tool reads it the same.
TEST_F(TgaTest, SixteenBitFilesKeepFiveBitsPerChannel) {
    const Bytes texels = {255, 0, 0, 255, 0, 255, 0, 255, 128, 64, 8, 255, 0, 0, 255, 255};
    // Each channel keeps value / 8 and comes back with the low three bits filled: 128 gives 16,
    // then 16 * 8 + 7 = 135; 64 gives 71 and 8 gives 15. Zero stays 0 and 255 stays 255, so black
    // and full colours survive unchanged.
    const Bytes expected = {255, 0, 0, 255, 0, 255, 0, 255, 135, 71, 15, 255, 0, 0, 255, 255};
    for (const char* options : {"pixeldepth=16", "pixeldepth=16 compress=1"}) {
        ZvStatus status = 0;
        const std::string path = dir_.file("five.tga");
        Table* table = makeFileTable(&context_, TD_RGBA8, 2, 2, FMT_TGA, path, options, &status);
        ASSERT_EQ(status, 0) << options;
        EXPECT_EQ(writeImage(table, texels, true), 0) << options;
        EXPECT_EQ(releaseTable(table), 0);
        const Bytes file = fileBytes(path);
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[16], 16);
        // No alpha bits are declared and the origin is at the bottom left, for the raw and the
        // packed file alike.
        EXPECT_EQ(file[17], 0) << options;
        Table* back = openFileTable(&context_, TD_RGBA8, path, nullptr, &status);
        ASSERT_EQ(status, 0) << options;
        EXPECT_EQ(readImage(back, &status), expected) << options;
        EXPECT_NE(back->flags & TBL_NO_ALPHA, 0u);
        EXPECT_EQ(releaseTable(back), 0);
    }
    // The skip comes after the checks that need no tool, so those run on every machine.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    // Channels of 0 and 255 only: the tool's own five-bit scaling gives the same bytes.
    const Bytes pure = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ZvStatus status = 0;
    const std::string path = dir_.file("tool16.tga");
    Table* table =
        makeFileTable(&context_, TD_RGBA8, 2, 2, FMT_TGA, path, "pixeldepth=16", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(writeImage(table, pure, true), 0);
    EXPECT_EQ(releaseTable(table), 0);
    EXPECT_EQ(commandOutput("identify -format '%w %h' " + path + " 2>&1"), "2 2");
    const std::string raw = dir_.file("tool16.rgba");
    commandOutput("convert " + path + " -auto-orient -depth 8 rgba:" + raw + " 2>&1");
    // The pixels are red, green, blue and white, so a swapped channel or a flipped row changes the
    // result.
    EXPECT_EQ(fileBytes(raw), pure);
}

TEST(TgaPacking, RawStretchesStopBeforeEqualPairs) {
    const Bytes pixels = {1, 2, 3, 3, 4, 5, 5, 5};
    // One header per single-byte pixel is the worst case, so twice the 8 input bytes is enough
    // room.
    Bytes out(16);
    const int32_t n = tgaPackPixels(pixels.data(), 8, 1, out.data());
    out.resize(static_cast<size_t>(n));
    // Raw 1, 2 stops before the pair of threes (0x01), the pair becomes a run (0x81), the lone 4
    // is raw (0x00) and the fives are a run of three (0x82). Two equal pixels are thus enough to
    // end a raw stretch.
    EXPECT_EQ(out, (Bytes{0x01, 1, 2, 0x81, 3, 0x00, 4, 0x82, 5}));
}

} // namespace
