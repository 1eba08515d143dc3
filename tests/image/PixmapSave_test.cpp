// Saving images: the layouts of the BMP, Sun raster and TGA files, every file
// read back by the image tools with the same pixels, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "image/cPixmap.h"
#include "image_fixture.h"
#include "platform/classlib/CException.h"

using core_test::Catch;
using image_test::Bytes;
using image_test::fileBytes;
using image_test::rgbaRows;

namespace {

// Reads a little-endian field, the order BMP headers use. Each byte is widened before it is
// shifted, because a byte promoted to int would run into the sign bit at << 24. The caller makes
// sure that at + 3 lies inside the data.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Sun raster headers store the high byte first, so they need this mirror image of Get32.
uint32_t GetBig32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

// Alpha is dropped because the external tools report three values a pixel. The result is int so
// that it compares directly with their parsed numbers.
std::vector<int> Rgb(const Bytes& rgba) {
    std::vector<int> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

// A whole in-memory pixmap of a byte pattern that stays inside its palette.
std::unique_ptr<cPixmap> Patterned(int bits, int width, int height) {
    auto p = std::make_unique<cPixmap>(1, bits, width, height, 0);
    // The buffer spans whole stored rows, padding included, which is the layout SetBits takes.
    Bytes in(size_t(height) * p->GetBytesPerRow());
    // The factor 53 is odd, so the low byte runs through all 256 values before it repeats. Swapped
    // or shifted rows and pixels then show up in a comparison.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 53 + 7);
    if (bits == 8)
        for (uint8_t& v : in)
            v %= 216; // inside the colour cube
    // Two pixels share a byte, and the mask limits each of them to 0 to 7.
    if (bits == 4)
        for (uint8_t& v : in)
            v &= 0x77; // inside the eight corners
    // Every fourth byte is alpha. Opaque pixels keep a reading tool from altering or blending the
    // colours.
    if (bits == 32)
        for (size_t i = 3; i < in.size(); i += 4)
            in[i] = 255;
    p->SetBits(in.data());
    return p;
}

image_test::RgbImage ReadByTool(const std::string& path) {
    // With compression off, the PPM output is plain text, which readPlainPixels can parse. The
    // path stands in single quotes for the shell and so must not contain one itself.
    return image_test::readPlainPixels(
        image_test::commandOutput("convert '" + path + "' -compress none ppm:- 2>/dev/null"));
}

bool HaveSunRasterTool() {
    return std::system("command -v rasttopnm >/dev/null 2>&1") == 0;
}

} // namespace

TEST(PixmapSave, BmpFilesHaveTheirLayout) {
    image_test::TempFolder folder;
    struct Case {
        const char* name;
        int bits, format;
        size_t size;
        uint32_t offset;
    };
    // Sizes for 3 x 2 pixels: at 24 bits a row of 9 bytes is padded to 12, giving 54 + 2 * 12 =
    // 78. At 8 bits the palette adds 256 * 4 bytes, so the pixels start at 1078 and two rows of 4
    // follow.
    const Case cases[] = {
        {"24 bits", 24, 0, 78, 54},
        {"8 bits", 8, 0, 1078 + 8, 1078},
        {"format 7 is BMP", 24, 7, 78, 54},
        {"negative format is BMP", 24, -1, 78, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("layout.bmp");
        Patterned(c.bits, 3, 2)->Save(path.c_str(), c.format);
        const Bytes b = fileBytes(path);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // The header stores the file size at 2, the offset of the pixels at 10 and the length of
        // the information header, 40, at 14.
        EXPECT_EQ(Get32(b, 2), c.size);
        EXPECT_EQ(Get32(b, 10), c.offset);
        EXPECT_EQ(Get32(b, 14), 40u);
    }
}

TEST(PixmapSave, BmpKeepsThePaletteAndRowsOfTheImage) {
    image_test::TempFolder folder;
    const std::string path = folder.file("grey.bmp");
    cPixmap p(1, 3, 2, 16);
    // Each row has three indices below 16 and one byte of padding.
    const uint8_t rows[8] = {0, 5, 15, 0, 7, 8, 9, 0};
    p.SetBits(rows);
    p.Save(path.c_str(), 0);
    cPixmap back(path.c_str(), 1);
    EXPECT_EQ(back.GetBitsPerPixel(), 8);
    EXPECT_EQ(rgbaRows(back), rgbaRows(p));
    const Bytes b = fileBytes(path);
    // The palette begins at 54 with four bytes an entry, so entry 15 is the last of the ramp. The
    // file carries all 256 entries whatever the number of levels.
    EXPECT_EQ(b[54 + 4 * 15], 255); // the grey ramp of 16 levels ends in white
    EXPECT_EQ(b[54 + 4 * 16], 0);   // entries past the ramp stay black
}

TEST(PixmapSave, SunRasterHasItsLayout) {
    image_test::TempFolder folder;
    const std::string path = folder.file("image.ras");
    auto p = Patterned(8, 3, 2);
    RGBQUAD palette[256] = {};
    // Three different components make a mix-up of the colour planes visible.
    palette[1] = {30, 20, 10, 0}; // blue, green, red
    ASSERT_EQ(p->SetProperty(PROPERTY_PIXMAP_PALETTE, palette, sizeof palette), kPropertyOk);
    p->Save(path.c_str(), 1);
    const Bytes b = fileBytes(path);
    // The parts are 32 bytes of header, 768 of colour map and two rows of 4, which add up to 808.
    ASSERT_EQ(b.size(), 808u);
    // The words are the magic number, width, height, depth, length of the pixel data, file type,
    // colour map type and colour map length. The data length of 8 counts the padded rows.
    const uint32_t header[8] = {0x59A66A95, 3, 2, 8, 8, 1, 1, 768};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GetBig32(b, size_t(4 * i)), header[i]) << "word " << i;
    EXPECT_EQ(b[32 + 1], 10);       // red plane first
    EXPECT_EQ(b[32 + 256 + 1], 20); // then green
    EXPECT_EQ(b[32 + 512 + 1], 30); // then blue
    for (int row = 0; row < 2; ++row) {
        const uint8_t* stored = p->ReadRow(row);
        // Rows run from the top down, unlike in a BMP, and are padded to an even length, so 3
        // pixels take 4 bytes.
        const size_t at = 800 + size_t(row) * 4;
        EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 3), Bytes(stored, stored + 3));
        EXPECT_EQ(b[at + 3], 0) << "row " << row << " ends in a zero byte";
    }
}

TEST(PixmapSave, SunRasterRefusesOtherDepthsBeforeMakingAFile) {
    image_test::TempFolder folder;
    for (int bits : {1, 4, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string path = folder.file("refused.ras");
        auto p = Patterned(bits, 3, 2);
        // The loop uses one path for all depths, so a file left behind by one of them would also
        // make the later checks fail.
        EXPECT_TRUE(Catch<CNotSupportedException>([&] { p->Save(path.c_str(), 1); }));
        EXPECT_TRUE(fileBytes(path).empty());
    }
}

TEST(PixmapSave, TgaOfSixteenBitsHoldsShiftedFieldsAndOpaqueAlpha) {
    image_test::TempFolder folder;
    const std::string path = folder.file("image.tga");
    cPixmap p(1, 16, 2, 1, 0);
    // Read low byte first, the pixels are 0x7C1F and 0x03E0. A full field of 31 is shifted left by
    // three and becomes 248, not 255.
    const uint8_t row[4] = {0x1F, 0x7C, 0xE0, 0x03}; // (31, 0, 31), then (0, 31, 0)
    p.SetBits(row);
    p.Save(path.c_str(), 2);
    const Bytes b = fileBytes(path);
    ASSERT_GE(b.size(), 18u + 8u);
    EXPECT_EQ(b[2], 2);   // uncompressed true colour
    EXPECT_EQ(b[16], 32); // four bytes a pixel
    // Byte 0 gives the length of an identification text between the header and the pixels. It is
    // added here so that the test holds with or without such a text, and the size is checked
    // again.
    const size_t at = 18 + b[0];
    ASSERT_GE(b.size(), at + 8);
    const Bytes pixels(b.begin() + at, b.begin() + at + 8); // blue, green, red, alpha
    EXPECT_EQ(pixels, (Bytes{248, 0, 248, 255, 0, 248, 0, 255}));
}

TEST(PixmapSave, FilesAreReadByTheImageToolsWithTheSamePixels) {
    if (!image_test::haveImageTool())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    image_test::TempFolder folder;
    struct Case {
        int format, bits;
    };
    std::vector<Case> cases;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        cases.push_back({0, bits});
        cases.push_back({2, bits});
    }
    // Format 1 takes 8 bits only, so it stays out of the loop over the depths.
    cases.push_back({1, 8});
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.bits) +
                     " bits");
        // The suffix matters to the tool: a TGA file has no magic number at its start by which it
        // could be recognised.
        const char* suffix = c.format == 1 ? ".ras" : c.format == 2 ? ".tga" : ".bmp";
        const std::string path = folder.file("saved" + std::to_string(c.bits) + suffix);
        // A width of 5 leaves padding in the rows of most depths, for example 15 bytes padded to
        // 16 at 24 bits.
        auto p = Patterned(c.bits, 5, 3);
        p->Save(path.c_str(), c.format);
        std::vector<int> ours = Rgb(rgbaRows(*p));
        if (c.format == 0 && c.bits == 32) // other readers see red and blue swapped
            for (size_t i = 0; i < ours.size(); i += 3)
                std::swap(ours[i], ours[i + 2]);
        std::vector<int> theirs = ReadByTool(path).values;
        // Dropping three bits brings both sides back to the five-bit field. A field of 10 is 80 in
        // our rows and about 82 when scaled to 255, and both shift down to 10.
        if (c.format == 0 && c.bits == 16) { // the tool scales 5-bit fields to the full range
            for (int& v : theirs)
                v >>= 3;
            for (int& v : ours)
                v >>= 3;
        }
        EXPECT_EQ(theirs, ours);
    }
}

TEST(PixmapSave, SunRasterIsReadByNetpbm) {
    if (!HaveSunRasterTool())
        GTEST_SKIP() << "Netpbm's rasttopnm is not installed (scripts/setup.sh installs netpbm)";
    image_test::TempFolder folder;
    // The odd width needs a padding byte in each row and the even width none. A reader that
    // disagreed about padding would slant one of the two images.
    for (int width : {5, 6}) {
        SCOPED_TRACE(width);
        const std::string path = folder.file("image.ras");
        auto p = Patterned(8, width, 3);
        p->Save(path.c_str(), 1);
        const image_test::RgbImage read = image_test::readPlainPixels(image_test::commandOutput(
            "rasttopnm '" + path + "' 2>/dev/null | pnmtoplainpnm 2>/dev/null"));
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, 3);
        EXPECT_EQ(read.values, Rgb(rgbaRows(*p)));
    }
}

TEST(PixmapSave, SavingOntoTheBackingFileIsRefusedAndLeavesIt) {
    image_test::TempFolder folder;
    const std::string path = folder.file("backing.bmp");
    // The temporary pixmap is gone at the end of the statement, so the file is complete before it
    // is read and opened as a backing file.
    Patterned(24, 3, 2)->Save(path.c_str(), 0);
    const Bytes before = fileBytes(path);
    cPixmap backed(path.c_str(), 0);
    for (int format : {0, 1, 2}) {
        SCOPED_TRACE(format);
        // The check has to come before the target is opened for writing, because that would
        // already empty the file the pixmap lives in.
        EXPECT_TRUE(Catch<CFileException>([&] { backed.Save(path.c_str(), format); }));
        EXPECT_EQ(fileBytes(path), before);
    }
    // Another name for the same file is the same file.
    const std::string other = folder.file("./backing.bmp");
    // The two path strings differ, so comparing the text of the names would not be enough to
    // notice that they lead to one file.
    EXPECT_TRUE(Catch<CFileException>([&] { backed.Save(other.c_str(), 0); }));
    EXPECT_EQ(fileBytes(path), before);
}

TEST(PixmapSave, FilesThatCannotBeMadeRaiseTheFileException) {
    image_test::TempFolder folder;
    const std::string path = folder.file("missing/folder/image");
    auto p = Patterned(8, 3, 2);
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(Catch<CFileException>([&] { p->Save(path.c_str(), format); }));
    }
    // The TGA format reports the same failure with a different exception type, so callers have to
    // expect both.
    EXPECT_TRUE(Catch<cQLOException>([&] { p->Save(path.c_str(), 2); }));
}
