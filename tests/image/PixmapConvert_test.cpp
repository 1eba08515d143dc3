// Row conversion: RGBA rows into each pixel format, the dithers, error
// diffusion and palette mapping, and the pairs that are refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "image/InverseColorMap.h"
#include "image/cPixmap.h"
#include "image_fixture.h"

using core_test::Catch;
using image_test::Bytes;

namespace {

// A fresh pixmap is not blank: the tests below expect row 0 of a three-row image to start with 2,
// and the rows of a two-row image to hold 1 and then 0. That pattern shows whether a conversion
// left a row alone.
std::unique_ptr<cPixmap> Memory(int bits, int width, int height) {
    return std::make_unique<cPixmap>(1, bits, width, height, 0);
}
// The last argument is the number of grey levels, which bounds the indices a conversion stores:
// with 5 levels, 128 is expected at index 2 and 255 at the top index 4.
std::unique_ptr<cPixmap> Grey(int width, int height, int levels) {
    return std::make_unique<cPixmap>(1, width, height, levels);
}

// One RGBA row of uniform pixels.
Bytes Uniform(int width, uint8_t r, uint8_t g, uint8_t b) {
    Bytes row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), {r, g, b, 255});
    return row;
}

// Each case builds its own pixmap through make, so nothing one conversion leaves behind reaches
// the next. Only as many bytes as expected holds are compared, which keeps row padding out of the
// check.
struct Case {
    const char* name;
    std::function<std::unique_ptr<cPixmap>()> make;
    int type;
    std::vector<Bytes> rows;     // RGBA rows fed from row 0 on
    std::vector<Bytes> expected; // leading bytes of each destination row
};

} // namespace

TEST(PixmapConvert, RowsTakeEachFormat) {
    // Cube indices are 36 * red + 6 * green + blue in steps of 51, so (255, 102, 0) gives 36 * 5 +
    // 6 * 2 = 192 and grey 153 gives 43 * 3 = 129. Sixteen bits hold five per channel: 31 << 10 |
    // 16 << 5 | 0 is 0x7E00, stored low byte first. In 4 bits red counts 4 and blue 1, with the
    // first pixel in the high half, so red then blue is 0x41.
    const Case cases[] = {
        {"copy into 32 bits",
         [] { return Memory(32, 2, 1); },
         0,
         {{1, 2, 3, 4, 5, 6, 7, 8}},
         {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"grey levels: white and a near black",
         [] { return Grey(2, 1, 256); },
         2,
         {{255, 255, 255, 0, 1, 1, 2, 0}},
         {{255, 1}}},
        {"grey levels of a 5-level ramp",
         [] { return Grey(2, 1, 5); },
         2,
         {{128, 128, 128, 0, 255, 255, 255, 0}},
         {{2, 4}}},
        {"direct colour into 16 bits",
         [] { return Memory(16, 1, 1); },
         3,
         {{255, 128, 7, 0}},
         {{0x00, 0x7E}}},
        {"direct colour into 24 bits",
         [] { return Memory(24, 2, 1); },
         3,
         {{1, 2, 3, 0, 4, 5, 6, 0}},
         {{3, 2, 1, 6, 5, 4}}},
        // The first row uses matrix row 1: pixel 0 against 168, so e = 32.
        {"8x8 dither into 8 bits",
         [] { return Memory(8, 1, 1); },
         5,
         {{83, 84, 255, 0}},
         {{36 * 1 + 6 * 2 + 5}}},
        {"8x8 dither advances a matrix row per row",
         [] { return Memory(1, 1, 2); },
         5,
         {Uniform(1, 199, 199, 199), Uniform(1, 199, 199, 199)},
         {{0x80}, {0x00}}},
        {"16x16 dither into 4 bits, first pixel high",
         [] { return Memory(4, 2, 1); },
         4,
         {{255, 0, 0, 0, 0, 0, 255, 0}},
         {{0x41}}},
        // Thresholds 129 and 65 of matrix row 1.
        {"16x16 dither into 1 bit",
         [] { return Memory(1, 2, 1); },
         4,
         {Uniform(2, 100, 100, 100)},
         {{0x40}}},
        {"diffusion onto the cube, exact colours",
         [] { return Memory(8, 2, 1); },
         1,
         {Uniform(2, 255, 102, 0)},
         {{36 * 5 + 6 * 2, 36 * 5 + 6 * 2}}},
        {"diffusion onto the cube corners",
         [] { return Memory(4, 2, 1); },
         1,
         {{255, 255, 255, 0, 0, 0, 0, 0}},
         {{0x70}}},
        // The first error of -127 lowers the second pixel below the threshold.
        {"diffusion of mid grey into 1 bit",
         [] { return Memory(1, 2, 1); },
         1,
         {Uniform(2, 128, 128, 128)},
         {{0x80}}},
        // 5/16 of -127 is -40 by the arithmetic shift: the pixel below gets 88.
        {"diffusion reaches the next row",
         [] { return Memory(1, 1, 2); },
         1,
         {Uniform(1, 128, 128, 128), Uniform(1, 128, 128, 128)},
         {{0x80}, {0x00}}},
        // 130 maps to 153 (index 129) with the halved error -11; then 125 maps to 102.
        {"palette mapping onto the cube",
         [] { return Memory(8, 2, 1); },
         6,
         {Uniform(2, 130, 130, 130)},
         {{129, 86}}},
        {"palette mapping into 4 bits diffuses like the corners",
         [] { return Memory(4, 2, 1); },
         6,
         {Uniform(2, 128, 128, 128)},
         {{0x70}}},
        {"type 10 changes nothing",
         [] { return Memory(8, 2, 1); },
         10,
         {Uniform(2, 9, 9, 9)},
         {{0, 0}}},
        {"types above 13 change nothing",
         [] { return Memory(24, 1, 2); },
         14,
         {Uniform(1, 9, 9, 9), Uniform(1, 9, 9, 9)},
         {{1, 1, 1}, {0, 0, 0}}},
        {"palette mapping above 8 bits writes nothing",
         [] { return Memory(24, 1, 1); },
         6,
         {Uniform(1, 9, 9, 9)},
         {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.make();
        p->BeginConvert(c.type, 0);
        // Types 10 and 14 must enter the converting state as well, although their rows change
        // nothing, because every case is fed and ended in the same way.
        EXPECT_TRUE(p->IsConverting());
        for (const Bytes& row : c.rows)
            p->ConvertRow(row.data());
        p->EndConvert();
        EXPECT_FALSE(p->IsConverting());
        for (size_t r = 0; r < c.expected.size(); ++r) {
            const uint8_t* got = p->ReadRow(int(r));
            EXPECT_EQ(Bytes(got, got + c.expected[r].size()), c.expected[r]) << "row " << r;
        }
    }
}

TEST(PixmapConvert, RowsFillFromTheStartRowDown) {
    auto p = Memory(24, 1, 3);
    // The second argument is the first destination row. Each ConvertRow then moves one row down,
    // so a lands in row 1 and b in row 2.
    p->BeginConvert(3, 1);
    const Bytes a = Uniform(1, 10, 20, 30), b = Uniform(1, 40, 50, 60);
    p->ConvertRow(a.data());
    p->ConvertRow(b.data());
    EXPECT_EQ(p->ReadRow(0)[0], 2); // untouched fresh fill
    // Blue is the first byte of a 24-bit pixel, so the third components, 30 and 60, are what these
    // two checks see.
    EXPECT_EQ(p->ReadRow(1)[0], 30);
    EXPECT_EQ(p->ReadRow(2)[0], 60);
    // A row past the last one is refused.
    EXPECT_NE(Catch<cQLOException>([&] { p->ConvertRow(a.data()); }), nullptr);
    p->EndConvert();
}

TEST(PixmapConvert, AFileBackedDestinationStoresEachRow) {
    image_test::TempFolder folder;
    const std::string path = folder.file("rows.bmp");
    {
        // The inner scope destroys the pixmap before the file is read, so the bytes checked below
        // are those that reached the disk.
        cPixmap p(path.c_str(), 24, 1, 2, 0, 0);
        p.BeginConvert(3, 0);
        const Bytes a = Uniform(1, 1, 2, 3), b = Uniform(1, 4, 5, 6);
        p.ConvertRow(a.data());
        p.ConvertRow(b.data());
        p.EndConvert();
    }
    const Bytes file = image_test::fileBytes(path);
    // The headers take 14 + 40 bytes and 24-bit images have no palette. Each row is 3 bytes padded
    // to 4, which puts the bottom row at 54 and the top row at 58.
    ASSERT_EQ(file.size(), 54u + 8u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 57), Bytes({6, 5, 4})); // row 1 first
    EXPECT_EQ(Bytes(file.begin() + 58, file.begin() + 61), Bytes({3, 2, 1}));
}

// Pairs whose rows would not fit the destination, refused before a byte is written.
TEST(PixmapConvert, PairsThatWouldOverrunARowAreRefused) {
    struct Refused {
        const char* name;
        std::function<std::unique_ptr<cPixmap>()> make;
        int type;
    };
    // The width of 8 makes the shortfall plain: direct colour at three bytes a pixel needs 24
    // bytes, where an 8-bit row has 8 and a 1-bit row has one byte of pixels.
    const Refused cases[] = {
        {"direct colour into 1 bit", [] { return Memory(1, 8, 1); }, 3},
        {"direct colour into 4 bits", [] { return Memory(4, 8, 1); }, 3},
        {"direct colour into 8 bits", [] { return Memory(8, 8, 1); }, 3},
        {"grey levels into 1 bit", [] { return Memory(1, 8, 1); }, 2},
        {"grey levels into 4 bits", [] { return Memory(4, 8, 1); }, 2},
        {"grey levels into 8 bits without a ramp", [] { return Memory(8, 8, 1); }, 2},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.make();
        // A refused BeginConvert must leave no conversion open. The ConvertRow that follows
        // therefore throws too, instead of writing with the rejected type.
        EXPECT_NE(Catch<cQLOException>([&] { p->BeginConvert(c.type, 0); }), nullptr);
        EXPECT_FALSE(p->IsConverting());
        const Bytes row = Uniform(8, 200, 100, 50);
        EXPECT_NE(Catch<cQLOException>([&] { p->ConvertRow(row.data()); }), nullptr);
        EXPECT_EQ(p->ReadRow(0)[0], 0);
    }
}

TEST(InverseColorMap, NearestEntryOfEachCellCorner) {
    // Entries 1 and 2 are identical on purpose, to pin down which index wins a tie.
    const RGBQUAD palette[] = {
        {0, 0, 0, 0}, {16, 16, 16, 0}, {16, 16, 16, 0}, {0, 0, 248, 0} // blue, green, red
    };
    const InverseColorMap map(palette, 4);
    EXPECT_EQ(map.Lookup(7, 7, 7), 0);    // cell corner (0, 0, 0)
    // Lookup works in cells of 8 per channel, so the low three bits do not count. At corner (8, 8,
    // 8) the squared distance is 3 * 64 to entry 0 and the same to entry 1.
    EXPECT_EQ(map.Lookup(8, 8, 8), 0);    // equally far from 0 and 16: the lower index
    EXPECT_EQ(map.Lookup(16, 16, 23), 1); // equal entries: the lower index
    EXPECT_EQ(map.Lookup(255, 0, 0), 3);  // corner (248, 0, 0)
    EXPECT_EQ(map.Lookup(200, 0, 0), 3);
    // The squared distance to grey 16 is 112 * 112 + 2 * 16 * 16 = 13056, against 120 * 120 =
    // 14400 to red 248.
    EXPECT_EQ(map.Lookup(130, 0, 0), 1); // (128, 0, 0) lies nearer grey 16 than red 248
}
