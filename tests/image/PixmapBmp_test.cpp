// BMP files of the image object: files written by the image tool opened as
// pixmaps, files the pixmap writes read back by the image tool, and malformed
// files refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "image/cPixmap.h"
#include "image_fixture.h"

using core_test::Catch;
using image_test::Bytes;
using image_test::dataFile;
using image_test::fileBytes;
using image_test::rgbaRows;

namespace {

// Reads four bytes, lowest first, as BMP headers store them. Each byte is widened before its
// shift, since a byte of 128 or more moved up by 24 would not fit a signed int. Nothing checks the
// range: at + 3 must lie inside the buffer.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Overwrites a field in place and leaves the length alone. Negative numbers go in as their two's
// complement: uint32_t(-7) is stored as F9 FF FF FF.
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void Set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The RGB values of an RGBA buffer.
std::vector<int> Rgb(const Bytes& rgba) {
    std::vector<int> out;
    // Steps by whole pixels and skips the fourth byte, so the buffer's size has to be a multiple
    // of 4.
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

image_test::RgbImage Expected(const char* name) {
    const Bytes text = fileBytes(dataFile(name));
    return image_test::readPlainPixels(std::string(text.begin(), text.end()));
}

// The pixels the image tool reads from a file, as a plain pixel file.
image_test::RgbImage ReadByTool(const std::string& path) {
    // The path stands in single quotes for the shell, so it must not contain one. The tool's error
    // output is dropped; if it fails, that shows as missing pixels.
    return image_test::readPlainPixels(
        image_test::commandOutput("convert '" + path + "' -compress none ppm:- 2>/dev/null"));
}

} // namespace

TEST(PixmapBmp, FilesOfTheImageToolOpenWithTheirPixels) {
    struct Case {
        const char* bmp;
        const char* pixels;
        int bits;
    };
    const Case cases[] = {
        {"magick24.bmp", "magick24.ppm", 24},
        {"magick8.bmp", "magick8.ppm", 8},
        {"magick4.bmp", "magick4.ppm", 4},
        {"magick1.bmp", "magick1.ppm", 1},
    };
    for (const Case& c : cases) {
        const image_test::RgbImage expected = Expected(c.pixels);
        // Makes sure that the reference was really read before anything is compared with it.
        ASSERT_EQ(expected.width, 7) << c.pixels;
        // Each file is opened twice: 1 loads it whole, 0 leaves the rows in the file and reads
        // them on demand. Both must give the same pixels.
        for (int loadAll : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.bmp << " load " << loadAll);
            cPixmap p(dataFile(c.bmp).c_str(), loadAll);
            EXPECT_EQ(p.GetBitsPerPixel(), c.bits);
            EXPECT_EQ(p.GetSize().width, 7);
            EXPECT_EQ(p.GetSize().height, 3);
            EXPECT_EQ(p.IsFileBacked(), loadAll == 0);
            // The 32-bit field at byte 10 of the file is where the rows begin; the pixmap has to
            // report what its file says.
            EXPECT_EQ(p.GetBitsOffset(), int(Get32(fileBytes(dataFile(c.bmp)), 10)));
            EXPECT_EQ(Rgb(rgbaRows(p)), expected.values);
        }
    }
}

TEST(PixmapBmp, APaletteShorterThanTheBitCountKeepsTheDefaultsBehindIt) {
    // The 4-bit file lists 16 colours; cut its list to 2 and the rows follow.
    Bytes b = fileBytes(dataFile("magick4.bmp"));
    // Byte 46 is the count of colours used: 14 bytes of file header plus 32 into the info header.
    // The colour list itself starts at 54, after both headers.
    Set32(b, 46, 2);
    image_test::TempFolder folder;
    const std::string path = folder.file("short.bmp");
    image_test::writeBytes(path, b);
    cPixmap p(path.c_str(), 1);
    // Two entries of four bytes come from the file. Entry 7 lies beyond the shortened list, so it
    // has to hold the default colour and not the bytes found there.
    EXPECT_EQ(std::memcmp(&p.GetPalette()[0], b.data() + 54, 8), 0);
    EXPECT_EQ(p.GetPalette()[7].rgbRed, 255); // the default corner colour
    EXPECT_EQ(p.GetInfo().header.biClrUsed, 0u);
}

TEST(PixmapBmp, WrittenFilesHaveTheirLayout) {
    image_test::TempFolder folder;
    struct Case {
        int bits, width, height;
        uint32_t size, offset;
    };
    // Rows are padded to multiples of 4 bytes and the palette takes 4 bytes a colour. At 24 bits 3
    // pixels need 9 bytes, stored as 12, so 54 + 2 * 12 = 78. At 8 bits the offset is 54 + 256 * 4
    // = 1078, plus two rows of 4. At 1 bit it is 54 + 2 * 4 = 62, and 9 pixels take 2 bytes,
    // stored as 4.
    const Case cases[] = {{24, 3, 2, 78, 54}, {8, 3, 2, 1086, 1078}, {1, 9, 1, 66, 62}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string path = folder.file("layout.bmp");
        {
            // The inner block ends the pixmap's life before the file is read back.
            cPixmap p(path.c_str(), c.bits, c.width, c.height, 0, 0);
            EXPECT_TRUE(p.IsFileBacked());
            EXPECT_TRUE(p.IsSingleRow());
        }
        const Bytes b = fileBytes(path);
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Get32(b, 2), c.size);
        EXPECT_EQ(Get32(b, 10), c.offset);
        EXPECT_EQ(Get32(b, 14), 40u);
        // The header's size field already counts the rows, yet the file ends where they would
        // begin, because none has been written.
        EXPECT_EQ(b.size(), size_t(c.offset)); // rows come as they are written
    }
}

// Rows written through a file-backed pixmap, read by the image tool. At 32
// bits the stored order is red first, which other readers take as blue; the
// fourth byte is written 255 so that the tool sees an opaque image.
TEST(PixmapBmp, FilesThePixmapWritesOpenInTheImageTool) {
    if (!image_test::haveImageTool())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    image_test::TempFolder folder;
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        const std::string path = folder.file("out" + std::to_string(depth) + ".bmp");
        Bytes expected;
        {
            cPixmap p(path.c_str(), depth, 5, 3, 0, 0);
            Bytes in(size_t(3) * p.GetBytesPerRow());
            // Gives neighbouring bytes different values, wrapping at 256: byte 5 is 5 * 53 + 7 =
            // 272, stored as 16. Shifted or swapped rows would therefore not compare equal.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = uint8_t(i * 53 + 7);
            if (depth == 8)
                for (uint8_t& v : in)
                    v %= 216; // inside the colour cube
            if (depth == 32)
                for (size_t i = 3; i < in.size(); i += 4)
                    in[i] = 255;
            p.SetBits(in.data());
            // The expected colours come from a pixmap held in memory with the same bits, so the
            // tool's reading of the file is compared with the pixmap's own idea of its pixels.
            cPixmap memory(1, depth, 5, 3, 0);
            memory.SetBits(in.data());
            expected = rgbaRows(memory);
        }
        EXPECT_EQ(image_test::commandOutput("identify -format '%w %h' '" + path + "'"), "5 3");
        const image_test::RgbImage read = ReadByTool(path);
        // Five by three pixels of three values each make 45. A failed conversion stops here,
        // before the values are compared.
        ASSERT_EQ(read.values.size(), size_t(5 * 3 * 3));
        std::vector<int> ours = Rgb(expected);
        // Red and blue change places to match the tool's reading of the 32-bit order.
        if (depth == 32)
            for (size_t i = 0; i < ours.size(); i += 3)
                std::swap(ours[i], ours[i + 2]);
        // Dropping the low three bits leaves the 5-bit field on both sides: a full field of 31 may
        // be expanded to 248 or to 255, and either one shifted by 3 is 31 again.
        if (depth == 16) { // the tool scales 5-bit fields to the full range
            for (int& v : ours)
                v >>= 3;
            std::vector<int> theirs = read.values;
            for (int& v : theirs)
                v >>= 3;
            EXPECT_EQ(theirs, ours);
        } else {
            EXPECT_EQ(read.values, ours);
        }
    }
}

// A tool's file read into a pixmap and written back through a file-backed
// one, palette included, is the same image to the tool's comparison.
TEST(PixmapBmp, ToolFilesWrittenBackCompareEqual) {
    if (!image_test::haveImageTool())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    image_test::TempFolder folder;
    for (const char* name : {"magick24.bmp", "magick8.bmp", "magick4.bmp", "magick1.bmp"}) {
        SCOPED_TRACE(name);
        cPixmap in(dataFile(name).c_str(), 1);
        const std::string path = folder.file(name);
        {
            const PixmapSize size = in.GetSize();
            cPixmap out(path.c_str(), in.GetBitsPerPixel(), size.width, size.height, 0, 0);
            const int paletteSize = in.GetPropertySize(PROPERTY_PIXMAP_PALETTE);
            // The extra byte keeps data() a usable pointer even when an image has a palette of
            // size 0.
            Bytes pal(size_t(paletteSize) + 1);
            ASSERT_EQ(in.GetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), paletteSize), 0);
            ASSERT_EQ(out.SetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), paletteSize), 0);
            // The constructor has already written a header with the palette it had then. Writing
            // it again after the palette is set puts the new colours into the file; without this
            // the rows would be shown in the default ones.
            out.WriteFileHeader();
            Bytes rows(size_t(size.height) * in.GetBytesPerRow());
            in.GetBits(rows.data());
            out.SetBits(rows.data());
        }
        // The AE metric is the number of pixels that differ. The tool prints it on its error
        // stream, hence the redirection, and "0" means the images are the same.
        EXPECT_EQ(image_test::commandOutput("compare -metric AE '" + dataFile(name) + "' '" + path +
                                            "' null: 2>&1"),
                  "0");
    }
}

TEST(PixmapBmp, FileBackedRowsAreReadAndWrittenInPlace) {
    image_test::TempFolder folder;
    const std::string path = folder.file("rows.bmp");
    {
        cPixmap p(path.c_str(), 8, 4, 3, 1, 16);
        const uint8_t rows[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
        // The rows are written out of order, so the file is right only if each goes to the place
        // its index gives and not after the one before.
        for (int r : {2, 0, 1})
            p.WriteRow(r, rows[r]);
    }
    const Bytes b = fileBytes(path);
    // Headers and palette take 1078 bytes, followed by three rows of 4 bytes that need no padding.
    ASSERT_EQ(b.size(), 1078u + 12u);
    EXPECT_EQ(b[1078], 3); // stored index 0 is row 2
    // Rows are stored from the bottom up, so the third stored row, 8 bytes in, is row 0 with its
    // ones.
    EXPECT_EQ(b[1078 + 8], 1);
    EXPECT_EQ(b[54 + 4 * 15], 255); // the grey ramp of 16 levels ends in white
    cPixmap back(path.c_str(), 0);
    EXPECT_EQ(back.ReadRow(0)[0], 1);
    EXPECT_EQ(back.ReadRow(2)[3], 3);
    EXPECT_EQ(back.GetPalette()[15].rgbGreen, 255);
}

TEST(PixmapBmp, FileBackedFailuresRaiseTheFileException) {
    image_test::TempFolder folder;
    // A file that cannot be created fails at its header.
    EXPECT_NE(Catch<CFileException>(
                  [&] { cPixmap p(folder.file("no/such/folder.bmp").c_str(), 24, 2, 2, 0, 0); }),
              nullptr);
    // A full device refuses the header: never reported as written.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_NE(Catch<CFileException>([&] { cPixmap p("/dev/full", 24, 2, 2, 0, 0); }), nullptr);
    }
    // A file that cannot be opened fails at its first read.
    EXPECT_NE(Catch<CFileException>([&] { cPixmap p(folder.file("missing.bmp").c_str(), 1); }),
              nullptr);
    // A backing file cut short after opening fails at the row it lacks.
    const std::string path = folder.file("cut.bmp");
    image_test::writeBytes(path, fileBytes(dataFile("magick24.bmp")));
    cPixmap p(path.c_str(), 0);
    // Seven pixels of 3 bytes are 21, padded to 24 a row. The cut leaves one whole row and 10
    // bytes of the next. Row 2 is stored first and can still be read; row 0 would start at byte 54
    // + 48 = 102, past the new end.
    ASSERT_EQ(::truncate(path.c_str(), 54 + 24 + 10), 0);
    EXPECT_NO_THROW(p.ReadRow(2));
    EXPECT_NE(Catch<CFileException>([&] { p.ReadRow(0); }), nullptr);
}

// Malformed files, each made from a good one by one change, in both opening modes.
TEST(PixmapBmp, MalformedFilesAreRefused) {
    // Names the exception a case expects: MODEL stands for cQLOException and FILE_ERROR for
    // CFileException.
    enum Kind { MODEL, FILE_ERROR };
    struct Case {
        const char* name;
        const char* base;
        void (*edit)(Bytes&);
        Kind kind;
    };
    // The edits aim at fixed places in the file: 10 holds the offset of the rows, 14 the info
    // header's size, 18 the width, 22 the height, 28 the bits per pixel, 30 the compression and 46
    // the colours used. Cases with an empty edit use a base file that is refused as it is.
    const Case cases[] = {
        {"the tool's default header of 124 bytes", "magick_default.bmp", [](Bytes&) {}, MODEL},
        {"run-length compressed rows", "magick_rle8.bmp", [](Bytes&) {}, FILE_ERROR},
        {"not BM", "magick24.bmp", [](Bytes& b) { b[1] = 'A'; }, MODEL},
        {"a core header of 12 bytes", "magick24.bmp", [](Bytes& b) { Set32(b, 14, 12); }, MODEL},
        {"file header cut short", "magick24.bmp", [](Bytes& b) { b.resize(10); }, FILE_ERROR},
        {"info header cut short", "magick24.bmp", [](Bytes& b) { b.resize(40); }, FILE_ERROR},
        {"palette cut short", "magick8.bmp", [](Bytes& b) { b.resize(600); }, FILE_ERROR},
        {"rows cut short", "magick24.bmp", [](Bytes& b) { b.pop_back(); }, FILE_ERROR},
        {"bits offset past the end", "magick24.bmp", [](Bytes& b) { Set32(b, 10, 0xFFFFFF00); },
         FILE_ERROR},
        {"width 0", "magick24.bmp", [](Bytes& b) { Set32(b, 18, 0); }, FILE_ERROR},
        {"negative width", "magick24.bmp", [](Bytes& b) { Set32(b, 18, uint32_t(-7)); },
         FILE_ERROR},
        {"top-down rows", "magick24.bmp", [](Bytes& b) { Set32(b, 22, uint32_t(-3)); }, FILE_ERROR},
        {"height 0", "magick24.bmp", [](Bytes& b) { Set32(b, 22, 0); }, FILE_ERROR},
        {"2 bits a pixel", "magick8.bmp", [](Bytes& b) { Set16(b, 28, 2); }, FILE_ERROR},
        {"0 bits a pixel", "magick8.bmp", [](Bytes& b) { Set16(b, 28, 0); }, FILE_ERROR},
        {"15 bits a pixel", "magick24.bmp", [](Bytes& b) { Set16(b, 28, 15); }, FILE_ERROR},
        {"bit fields", "magick24.bmp", [](Bytes& b) { Set32(b, 30, 3); }, FILE_ERROR},
        {"more colours than 8 bits hold", "magick8.bmp", [](Bytes& b) { Set32(b, 46, 257); },
         FILE_ERROR},
        {"more colours than 1 bit holds", "magick1.bmp", [](Bytes& b) { Set32(b, 46, 3); },
         FILE_ERROR},
        {"rows past any size", "magick24.bmp",
         [](Bytes& b) {
             // Both values are valid as positive 32-bit numbers, but the byte count of such an
             // image is far past 32 bits, so the size calculation must notice this and not wrap to
             // a small number.
             Set32(b, 18, 0x7FFFFFFF);
             Set32(b, 22, 0x7FFFFFFF);
         },
         FILE_ERROR},
    };
    image_test::TempFolder folder;
    for (const Case& c : cases) {
        Bytes b = fileBytes(dataFile(c.base));
        // Has to come before the edit: the edits index into the bytes without checking, and a
        // missing data file would give an empty buffer.
        ASSERT_FALSE(b.empty()) << c.base;
        c.edit(b);
        const std::string path = folder.file("bad.bmp");
        image_test::writeBytes(path, b);
        // The refusal has to come from the constructor in both modes, so a file-backed pixmap does
        // not wait for its first row to find the fault.
        for (int loadAll : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", load " << loadAll);
            if (c.kind == MODEL)
                EXPECT_NE(Catch<cQLOException>([&] { cPixmap p(path.c_str(), loadAll); }), nullptr);
            else
                EXPECT_NE(Catch<CFileException>([&] { cPixmap p(path.c_str(), loadAll); }),
                          nullptr);
        }
    }
}

TEST(PixmapBmp, ABitsOffsetInsideTheHeaderIsRefusedOnlyWhenLoading) {
    Bytes b = fileBytes(dataFile("magick24.bmp"));
    // 39 lies inside the 54 bytes of headers, so the rows would overlap the info header.
    Set32(b, 10, 39);
    image_test::TempFolder folder;
    const std::string path = folder.file("low.bmp");
    image_test::writeBytes(path, b);
    EXPECT_NE(Catch<cQLOException>([&] { cPixmap p(path.c_str(), 1); }), nullptr);
    cPixmap p(path.c_str(), 0);
    // Row 2 is the first one stored, so it starts right at the offset: its first byte is byte 39
    // of the file, still a part of the header.
    EXPECT_EQ(p.ReadRow(2)[0], b[39]);
}
