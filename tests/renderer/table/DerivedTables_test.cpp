// Derived tables: pyramid level counts, the box and mean rules, bump slopes,
// copies between memory and file tables, and memory copies of files.
#include <cstring>

#include "FileTableSupport.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/OwnFile.h"

namespace {

// Checks pyramids, bump maps, copies and reloaded files against texels known in advance, either
// worked out by hand or produced by a second route to the same data. A test fills a small memory
// table, hands it with a bare destination to a builder such as img2txr or img2bmp, and then reads
// the destination's texels and its MipInfo directory. Tests that go through a file release the
// written table before they open the path again or read it as bytes. The expected offsets and byte
// counts follow from the texel size and the level sizes, so changing an image's size means working
// them out afresh.
class DerivedTest : public TableTest {
  protected:
    // The copy length is the size of texels, not of the table, so the caller must pass no more
    // than w x h texels of the data type's size.
    Table* filledImage(int32_t dataType, int w, int h, const Bytes& texels) {
        Table* t = memoryTable(dataType, ORG_2D, {w, h});
        std::memcpy(t->data, texels.data(), texels.size());
        return t;
    }
    // Stops after newTable, without createTable, because the builder or createFrFile under test
    // gives the table its resolution and data.
    Table* bareMemory() {
        Table* t = nullptr;
        EXPECT_EQ(newTable(&t, &context_, TABLE_IN_MEMORY), 0);
        return t;
    }
    Table* bareFile() {
        Table* t = nullptr;
        EXPECT_EQ(newTable(&t, &context_, TABLE_IN_FILE), 0);
        return t;
    }
    ScratchDir dir_;
};

// 37 shares no factor with 256, so the pattern repeats only after 256 bytes and a swapped row or
// channel shows in images this small. With d == 4 the bytes at 3, 7, 11 and so on are then
// overwritten, which makes the image opaque.
Bytes ramp(int w, int h, int d) {
    Bytes b(static_cast<size_t>(w) * h * d);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>((i * 37) % 256);
    if (d == 4)
        for (size_t i = 3; i < b.size(); i += 4)
            b[i] = 255;
    return b;
}

TEST_F(DerivedTest, LevelCountsFollowTheSmallerSide) {
    struct Case {
        int w, h;
        const char* options;
        int levels;
    };
    // The count is the whole part of log2 of the smaller side, plus one: 256 gives 9, 64 gives 7,
    // 3 gives 2. The levels option counts levels above the base, so 1 yields 2 in all, and 9 is
    // held to the 4 that an 8 x 8 image has.
    const Case cases[] = {{256, 256, nullptr, 9},
                          {256, 64, nullptr, 7},
                          {3, 3, nullptr, 2},
                          {8, 8, "levels=1", 2},
                          {8, 8, "levels=9", 4}};
    for (const Case& c : cases) {
        Table* source = memoryTable(TD_RGBA8, ORG_2D, {c.w, c.h});
        Table* destination = bareMemory();
        int32_t levels = 0, repeat = 0, minDim = 0;
        EXPECT_EQ(setupMipTable(source, destination, nullptr, 0, c.options, TD_RGBA8, ORG_MIPMAP,
                                &levels, &repeat, &minDim),
                  0);
        EXPECT_EQ(levels, c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(minDim, std::min(c.w, c.h));
        EXPECT_EQ(releaseTable(destination), 0);
        EXPECT_EQ(releaseTable(source), 0);
    }
}

TEST_F(DerivedTest, BoxAndMeanLevels) {
    // 4 x 4 grey with a 2 x 2 corner of 10, 11, 12, 13.
    Bytes texels(4 * 4 * 4, 255);
    const unsigned char corner[4] = {10, 11, 12, 13};
    const int at[4] = {0, 1, 4, 5};
    // Only the first channel changes. With four texels to a row, texels 0, 1, 4 and 5 form the
    // top-left block, which the box rule reduces to one texel of level 1.
    for (int k = 0; k < 4; ++k)
        texels[4 * at[k]] = corner[k];
    Table* source = filledImage(TD_RGBA8, 4, 4, texels);
    Table* destination = bareMemory();
    ASSERT_EQ(img2txr(source, destination, nullptr, 0, nullptr), 0);
    const MipInfo* mip = tableMipInfo(destination);
    ASSERT_NE(mip, nullptr);
    ASSERT_EQ(mip->levelCount, 3);
    // Levels lie one after another: 4 x 4 x 4 = 64 bytes, then 2 x 2 x 4 = 16 more up to 80, then
    // one 4-byte texel up to 84.
    EXPECT_EQ(mip->levels[1].offset, 64);
    EXPECT_EQ(mip->levels[2].offset, 80);
    EXPECT_EQ(mip->totalBytes, 84);
    EXPECT_EQ(mip->baseMinDim, 4);
    // 46 / 4 is 11.5, so this also fixes that the fraction is dropped rather than rounded up.
    EXPECT_EQ(destination->data[64], 11); // (10 + 11 + 12 + 13) / 4
    // Level 1 holds 11 and three texels of 255, so the last level is 776 / 4 = 194.
    EXPECT_EQ(destination->data[80], (11 + 255 * 3) / 4);
    // All alphas 255: opaque, and the 1 x 1 mean keeps 255 exactly.
    EXPECT_EQ(destination->data[83], 255);
    EXPECT_NE(destination->flags & TBL_NO_ALPHA, 0u);
    EXPECT_EQ(releaseTable(destination), 0);
    EXPECT_EQ(releaseTable(source), 0);
}

TEST_F(DerivedTest, SmallPyramidsEndInOneMeanTexel) {
    Bytes texels;
    // The first channel climbs from 0 to 70 and only texel 0 is transparent, so both channels have
    // a mean that depends on all eight texels.
    for (int i = 0; i < 8; ++i)
        texels.insert(texels.end(), {static_cast<unsigned char>(i * 10), 0, 0,
                                     static_cast<unsigned char>(i == 0 ? 0 : 255)});
    Table* source = filledImage(TD_RGBA8, 4, 2, texels);
    Table* destination = bareMemory();
    ASSERT_EQ(img2txr(source, destination, nullptr, 0, nullptr), 0);
    const MipInfo* mip = tableMipInfo(destination);
    ASSERT_EQ(mip->levelCount, 2);
    // Plain halving of 4 x 2 would leave 2 x 1, but the last level is a single texel averaged over
    // the whole level before it.
    EXPECT_EQ(mip->levels[1].width, 1);
    EXPECT_EQ(mip->levels[1].offset, 32);
    EXPECT_EQ(destination->data[32], 35); // mean of 0, 10, ..., 70
    // Seven alphas of 255 and one of 0 give 1785 / 8 = 223.1, cut to 223.
    EXPECT_EQ(destination->data[35], 223);
    // One texel that is not opaque is enough to keep the flag clear.
    EXPECT_EQ(destination->flags & TBL_NO_ALPHA, 0u);
    EXPECT_EQ(releaseTable(destination), 0);
    EXPECT_EQ(releaseTable(source), 0);
}

// Images one texel high or wide: the pyramid's memory holds the mean texel
// that ends it (RGB and RGBA, both ways round).
TEST_F(DerivedTest, PyramidsOfALineEndInsideTheirMemory) {
    struct Case {
        int32_t dataType, w, h;
    };
    const Case cases[] = {{TD_RGB8, 16, 1}, {TD_RGBA8, 16, 1}, {TD_RGBA8, 1, 5}, {TD_RGB8, 1, 1}};
    for (const Case& c : cases) {
        const int d = c.dataType == TD_RGB8 ? 3 : 4;
        // With one value everywhere the mean is 90 however many texels are averaged, so one
        // expected value serves all sizes.
        Bytes texels(size_t(c.w * c.h * d), 90);
        Table* source = filledImage(c.dataType, c.w, c.h, texels);
        Table* destination = bareMemory();
        ASSERT_EQ(img2txr(source, destination, nullptr, 0, nullptr), 0) << c.w << "x" << c.h;
        const MipInfo* mip = tableMipInfo(destination);
        const MipLevel& last = mip->levels[mip->levelCount - 1];
        EXPECT_EQ(last.width, 1);
        // The offset alone could lie inside the memory while the texel runs past its end, so the d
        // bytes of the texel are counted as well.
        EXPECT_LE(last.offset + d, mip->totalBytes) << c.w << "x" << c.h;
        EXPECT_EQ(destination->data[last.offset], 90);
        EXPECT_EQ(releaseTable(destination), 0);
        EXPECT_EQ(releaseTable(source), 0);
    }
}

// A grey ramp whose height rises by 1/15 per column gives u = -16/15 on
// width 16; the last column repeats it, or wraps with "repeat".
TEST_F(DerivedTest, BumpSlopesOfARamp) {
    const int w = 16, h = 2;
    Bytes texels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 17 x 15 = 255, so column 15 reaches full height and, on a scale of 0 to 1, each
            // column stands exactly 1/15 above the one before.
            const unsigned char v = static_cast<unsigned char>(x * 17);
            texels.insert(texels.end(), {v, v, v, 255});
        }
    for (const char* options : {"", "repeat=1"}) {
        Table* source = filledImage(TD_RGBA8, w, h, texels);
        Table* destination = bareMemory();
        ASSERT_EQ(img2bmp(source, destination, nullptr, 0, options), 0);
        const auto* slopes = reinterpret_cast<const float*>(destination->data);
        const float step = -16.0f / 15.0f;
        // A texel holds two floats, u then v, so column x of row 0 has its u at 2 * x. The slope
        // is this height minus the right neighbour's, times the width: (x/15 - (x + 1)/15) x 16 =
        // -16/15. The last column has no right neighbour and is checked separately.
        for (int x = 0; x < w - 1; ++x)
            EXPECT_NEAR(slopes[2 * x], step, 1e-5f) << x;
        // With "repeat" the last column takes height 1 minus height 0, times the width.
        EXPECT_NEAR(slopes[2 * (w - 1)], options[0] != '\0' ? 16.0f : step, 1e-5f);
        // Both rows are the same, so nothing changes in the v direction.
        EXPECT_NEAR(slopes[1], 0.0f, 1e-6f);
        EXPECT_EQ(tableMipInfo(destination)->levelCount, 2);
        EXPECT_EQ(releaseTable(destination), 0);
        EXPECT_EQ(releaseTable(source), 0);
    }
}

// Copies between memory and file tables, with files of both row orders.
TEST_F(DerivedTest, CopiesKeepTexelsInBothRowOrders) {
    // Odd and unequal sides with unrepeated rows make a flipped or shifted image differ from the
    // source.
    const int w = 5, h = 3;
    const Bytes texels = ramp(w, h, 4);
    struct Case {
        int32_t format;
        const char* file;
        const char* options;
    };
    const Case cases[] = {{FMT_OWN_RGBA, "copy.zbt", nullptr},
                          {FMT_OWN_RUNS, "copy.zbr", nullptr},
                          {FMT_TGA, "copy.tga", nullptr},
                          {FMT_TGA, "copyc.tga", "compress=1"},
                          {FMT_PIX, "copy.pix", nullptr}};
    for (const Case& c : cases) {
        Table* source = filledImage(TD_RGBA8, w, h, texels);
        const std::string path = dir_.file(c.file);
        ZvStatus status = 0;
        Table* file = makeFileTable(&context_, TD_RGBA8, w, h, c.format, path, c.options, &status);
        ASSERT_EQ(status, 0) << c.file;
        EXPECT_EQ(copyTable(source, file, nullptr), 0) << c.file;
        // The file must be flushed and released before the path is opened again, so that the
        // second table reads finished contents.
        EXPECT_EQ(flushTable(file), 0);
        EXPECT_EQ(releaseTable(file), 0);
        // This format is reopened with its format code and size in the options. The 5,3 repeats w
        // and h, so the three must change together.
        const std::string open = c.format == FMT_PIX ? "format=12 resolution=5,3" : "";
        file = openFileTable(&context_, TD_RGBA8, path, open.c_str(), &status);
        ASSERT_EQ(status, 0) << c.file;
        Table* back = memoryTable(TD_RGBA8, ORG_2D, {w, h});
        EXPECT_EQ(copyTable(file, back, nullptr), 0) << c.file;
        EXPECT_EQ(Bytes(back->data, back->data + texels.size()), texels) << c.file;
        EXPECT_EQ(releaseTable(back), 0);
        EXPECT_EQ(releaseTable(file), 0);
        EXPECT_EQ(releaseTable(source), 0);
    }
}

TEST_F(DerivedTest, CopyChecks) {
    // Both this table and the 1D one hold four RGBA texels, so the copy is refused for its shape
    // and not for its amount of data.
    Table* twoD = memoryTable(TD_RGBA8, ORG_2D, {2, 2});
    Table* oneD = memoryTable(TD_RGBA8, ORG_1D, {4});
    Table* rgb = memoryTable(TD_RGB8, ORG_2D, {2, 2});
    EXPECT_EQ(copyTable(twoD, oneD, nullptr), tableStatus(TABLES_DIFFERENT_SIZE));
    EXPECT_EQ(copyTable(twoD, rgb, nullptr), tableStatus(CANT_CONVERT_DATA));
    Table* pyramid = bareMemory();
    ASSERT_EQ(img2txr(twoD, pyramid, nullptr, 0, nullptr), 0);
    // The pyramid's base is 2 x 2 like the source, yet a plain image is not accepted into a mipped
    // table.
    EXPECT_EQ(copyTable(twoD, pyramid, nullptr), tableStatus(TABLE_NOT_MIPPED));
    for (Table* t : {twoD, oneD, rgb, pyramid})
        EXPECT_EQ(releaseTable(t), 0);
}

// A pyramid file written by img2txr reopens with the same directory and
// levels, and comes back into memory whole or one level at a time.
TEST_F(DerivedTest, PyramidFilesReopenWithTheirDirectory) {
    for (const int32_t dataType : {TD_RGBA8, TD_RGB8}) {
        const int d = dataType == TD_RGBA8 ? 4 : 3;
        const Bytes texels = ramp(8, 4, d);
        Table* source = filledImage(dataType, 8, 4, texels);
        Table* memory = bareMemory();
        ASSERT_EQ(img2txr(source, memory, nullptr, 0, "bias=0.5"), 0);
        const std::string path = dir_.file("pyramid.zbt");
        Table* file = bareFile();
        ASSERT_EQ(img2txr(source, file, path.c_str(), TBL_MODE_WRITE, "bias=0.5"), 0);
        EXPECT_EQ(releaseTable(file), 0);
        const Bytes bytes = fileBytes(path);
        // Asserted before the reads below, which reach as far as byte 1059.
        ASSERT_GT(bytes.size(), 1156u);
        EXPECT_EQ(getLE16(bytes.data() + 168), 22u);
        EXPECT_EQ(getLE16(bytes.data() + 1024), 3u);
        // The bias is stored in 16.16 fixed point: 0.5 x 65536 = 0x8000.
        EXPECT_EQ(getLE32(bytes.data() + 1028), 0x8000u);
        // Level 2 begins after 128 bytes of 8 x 4 and 32 bytes of 4 x 2, at 160. The sum has no d
        // in it, so the RGB pass expects the same file offset as the RGBA pass.
        EXPECT_EQ(getLE32(bytes.data() + 1040 + 16),
                  8u * 4 * 4 + 4 * 2 * 4); // file offsets at 4 bytes

        ZvStatus status = 0;
        file = openFileTable(&context_, dataType, path, nullptr, &status);
        ASSERT_EQ(status, 0);
        const MipInfo* a = tableMipInfo(memory);
        const MipInfo* b = tableMipInfo(file);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->levelCount, a->levelCount);
        EXPECT_EQ(b->baseMinDim, a->baseMinDim);
        EXPECT_EQ(b->biasFixed, a->biasFixed);
        // The reopened directory is compared with the memory pyramid's, not with the raw values in
        // the file, so the RGB pass requires offsets and totals in the memory layout.
        EXPECT_EQ(b->totalBytes, a->totalBytes);
        for (int k = 0; k < a->levelCount; ++k) {
            EXPECT_EQ(b->levels[k].width, a->levels[k].width);
            EXPECT_EQ(b->levels[k].height, a->levels[k].height);
            EXPECT_EQ(b->levels[k].offset, a->levels[k].offset);
        }
        EXPECT_EQ(releaseTable(file), 0);

        Table* copy = bareMemory();
        ASSERT_EQ(createFrFile(copy, dataType, "copy", nullptr, path.c_str(), nullptr), 0);
        ASSERT_NE(tableMipInfo(copy), nullptr);
        EXPECT_EQ(copy->format, ORG_MIPMAP);
        EXPECT_EQ(Bytes(copy->data, copy->data + a->totalBytes),
                  Bytes(memory->data, memory->data + a->totalBytes));
        EXPECT_EQ(releaseTable(copy), 0);

        copy = bareMemory();
        // Asks for level 1 alone, so the result is an ordinary 2D table of 4 x 2 whose texels
        // equal that slice of the memory pyramid.
        ASSERT_EQ(createFrFile(copy, dataType, nullptr, nullptr, path.c_str(), "singlelevel=1"), 0);
        EXPECT_EQ(copy->format, ORG_2D);
        EXPECT_EQ(copy->resolution[0], 4);
        EXPECT_EQ(copy->resolution[1], 2);
        EXPECT_EQ(Bytes(copy->data, copy->data + 4 * 2 * d),
                  Bytes(memory->data + a->levels[1].offset,
                        memory->data + a->levels[1].offset + 4 * 2 * d));
        EXPECT_EQ(releaseTable(copy), 0);
        EXPECT_EQ(releaseTable(memory), 0);
        EXPECT_EQ(releaseTable(source), 0);
    }
}

TEST_F(DerivedTest, BumpPyramidFiles) {
    const Bytes texels = ramp(4, 4, 4);
    Table* source = filledImage(TD_RGBA8, 4, 4, texels);
    Table* memory = bareMemory();
    ASSERT_EQ(img2bmp(source, memory, nullptr, 0, nullptr), 0);
    const std::string path = dir_.file("bump.zbb");
    Table* file = bareFile();
    ASSERT_EQ(img2bmp(source, file, path.c_str(), TBL_MODE_WRITE, nullptr), 0);
    EXPECT_EQ(releaseTable(file), 0);
    Table* copy = bareMemory();
    ASSERT_EQ(createFrFile(copy, TD_BUMP, nullptr, nullptr, path.c_str(), nullptr), 0);
    const int32_t total = tableMipInfo(memory)->totalBytes;
    // Levels of 16, 4 and 1 texels, each texel two 4-byte floats.
    EXPECT_EQ(total, (16 + 4 + 1) * 8);
    EXPECT_EQ(Bytes(copy->data, copy->data + total), Bytes(memory->data, memory->data + total));
    EXPECT_EQ(releaseTable(copy), 0);
    EXPECT_EQ(releaseTable(memory), 0);
    EXPECT_EQ(releaseTable(source), 0);
}

// The test makes no file of this name, so the expected status has to come from the kind of table
// and not from a failed open.
TEST_F(DerivedTest, CreateFromFileNeedsAMemoryTable) {
    Table* file = bareFile();
    EXPECT_EQ(createFrFile(file, TD_RGBA8, nullptr, nullptr, "none.zbt", nullptr),
              tableStatus(NEEDS_MEM_RESIDENT));
    EXPECT_EQ(releaseTable(file), 0);
}

} // namespace
