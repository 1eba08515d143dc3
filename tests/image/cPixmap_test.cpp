// The image object in memory: layout, palettes, rows, properties, whole-image
// transfers, VRML and drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "image/cPixmap.h"
#include "image_fixture.h"
#include "platform/classlib/CStdioFile.h"
#include "win32/gdi_test_support.h"

using core_test::Catch;
using image_test::Bytes;
using image_test::rgbaRows;

namespace {

// Checks a pixmap through its public calls alone: each test builds small images in memory, writes
// rows, bits or properties and compares what comes back byte for byte. The helpers here read the
// palette or the stored bits into byte vectors, so that whole buffers can be compared. Two facts
// run through the tests: row 0 of the image is the last row in storage, and rows are padded to a
// multiple of four bytes. Refused requests show up either as a thrown exception or, for
// properties, as a returned code.
Bytes palette(cPixmap& p) {
    Bytes out(static_cast<size_t>(p.GetPropertySize(PROPERTY_PIXMAP_PALETTE)));
    // The palette property accepts only its exact size, so the buffer is sized by asking for that
    // size first.
    EXPECT_EQ(p.GetProperty(PROPERTY_PIXMAP_PALETTE, out.data(), int(out.size())), 0);
    return out;
}

// Entry i of a palette as read through property 185: blue, green, red, 0.
Bytes entry(const Bytes& pal, int i) {
    return Bytes(pal.begin() + 4 * i, pal.begin() + 4 * i + 4);
}

// GetBits is given no length, so rows must cover all that it writes: the height for a whole image,
// 1 for a single-row one.
Bytes bits(cPixmap& p, int rows) {
    Bytes out(size_t(rows) * p.GetBytesPerRow());
    p.GetBits(out.data());
    return out;
}

} // namespace

TEST(Pixmap, IsCreatedByNameAsAnEmptyImageOfKind35) {
    std::unique_ptr<CObject> object(CRuntimeClass::CreateObject("cPixmap"));
    ASSERT_NE(object, nullptr);
    auto* pixmap = dynamic_cast<cPixmap*>(object.get());
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->GetKind(), kPixmapKind);
    EXPECT_EQ(pixmap->GetSize().width, 0);
    // An empty image has no rows, so even row 0 is out of range and throws.
    EXPECT_NE(Catch<cQLOException>([&] { pixmap->ReadRow(0); }), nullptr);
}

// Duplicate answers null instead of a copy, and Serialize puts no bytes in the archive, so a
// caller must not count on either to preserve the image.
TEST(Pixmap, IsNeitherArchivedNorDuplicated) {
    cPixmap p(1, 24, 2, 2, 0);
    EXPECT_EQ(p.Duplicate(), nullptr);
    const Bytes stored = core_test::Store([&](CArchive& ar) { p.Serialize(ar); });
    EXPECT_TRUE(stored.empty());
}

TEST(Pixmap, LayoutFollowsTheBitCount) {
    struct Case {
        int bits, width, storedBits, bytesPerRow, headerSize;
    };
    // Rows are rounded up to whole groups of 32 bits: 3 pixels of 24 bits are 72 bits or 9 bytes,
    // stored as 12. The header is 40 bytes plus 4 for each palette entry up to 8 bits, so 4 bits
    // give 40 + 16 * 4 = 104. Deeper images have no palette, and 15 bits are stored as 16.
    const Case cases[] = {
        {1, 33, 1, 8, 48},  {1, 1, 1, 4, 48},   {4, 3, 4, 4, 104},  {8, 5, 8, 8, 1064},
        {15, 3, 16, 8, 40}, {16, 3, 16, 8, 40}, {24, 1, 24, 4, 40}, {24, 3, 24, 12, 40},
        {32, 2, 32, 8, 40}, {2, 17, 2, 8, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits x " << c.width);
        cPixmap p(1, c.bits, c.width, 2, 0);
        EXPECT_EQ(p.GetBitsPerPixel(), c.storedBits);
        EXPECT_EQ(p.GetBytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(p.GetHeaderSize(), c.headerSize);
        // The offset also counts the 14 bytes of a bitmap file header, which the DIB size on the
        // next line leaves out.
        EXPECT_EQ(p.GetBitsOffset(), 14 + c.headerSize);
        EXPECT_EQ(p.GetDIBSize(), 2 * c.bytesPerRow + c.headerSize);
        EXPECT_EQ(p.GetPropertySize(PROPERTY_PIXMAP_PALETTE), c.headerSize - 40);
        BITMAPINFOHEADER h{};
        ASSERT_EQ(p.GetProperty(PROPERTY_PIXMAP_INFO_HEADER, &h, 40), 0);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, 2);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.storedBits);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, unsigned(2 * c.bytesPerRow));
        EXPECT_EQ(h.biClrUsed, 0u);
        int32_t stride = 0;
        EXPECT_EQ(p.GetProperty(PROPERTY_PIXMAP_BYTES_PER_ROW, &stride, 4), 0);
        EXPECT_EQ(stride, c.bytesPerRow);
    }
}

TEST(Pixmap, DefaultPalettes) {
    // The constructor with four arguments makes a grey image: its last argument is the number of
    // levels, not the bit count, and the image still gets a 256-entry palette.
    cPixmap grey(1, 4, 1, 5);
    const Bytes g = palette(grey);
    ASSERT_EQ(g.size(), 1024u);
    // Level i of 5 is i * 255 / 4 rounded down: 63.75 becomes 63 and 191.25 becomes 191. Entries
    // past the last level stay zero.
    const int levels[] = {0, 63, 127, 191, 255};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(entry(g, i),
                  Bytes({uint8_t(levels[i]), uint8_t(levels[i]), uint8_t(levels[i]), 0}));
    EXPECT_EQ(entry(g, 5), Bytes({0, 0, 0, 0}));
    EXPECT_TRUE(grey.IsGrey());
    EXPECT_EQ(grey.GetGreyLevels(), 5);

    cPixmap cube(1, 8, 1, 1, 0);
    const Bytes c = palette(cube);
    // The 8-bit palette is a 6 x 6 x 6 colour cube with index 36 * red + 6 * green + blue and
    // steps of 51. Index 51 is therefore red 51, green 102, blue 153, read back blue first. The
    // cube ends at 215, and entry 216 is zero.
    EXPECT_EQ(entry(c, 36 * 1 + 6 * 2 + 3), Bytes({153, 102, 51, 0}));
    EXPECT_EQ(entry(c, 215), Bytes({255, 255, 255, 0}));
    EXPECT_EQ(entry(c, 216), Bytes({0, 0, 0, 0}));

    // Four bits have room for 16 entries, but just the first eight are colours, one bit each for
    // red, green and blue.
    cPixmap corners(1, 4, 1, 1, 0);
    const Bytes k = palette(corners);
    EXPECT_EQ(entry(k, 4), Bytes({0, 0, 255, 0}));   // bit 2: red
    EXPECT_EQ(entry(k, 3), Bytes({255, 255, 0, 0})); // green and blue
    EXPECT_EQ(entry(k, 7), Bytes({255, 255, 255, 0}));
    EXPECT_EQ(entry(k, 8), Bytes({0, 0, 0, 0}));

    cPixmap mono(1, 1, 1, 1, 0);
    EXPECT_EQ(palette(mono), Bytes({0, 0, 0, 0, 255, 255, 255, 0}));
}

TEST(Pixmap, GreyLevelCountsOutsideTwoTo256AreRefused) {
    for (int levels : {-1, 0, 1, 257}) {
        SCOPED_TRACE(levels);
        EXPECT_NE(Catch<cQLOException>([&] { cPixmap p(1, 2, 2, levels); }), nullptr);
    }
    // The ends of the accepted range: two levels are black and white, and with 256 levels each
    // index is its own grey.
    cPixmap two(1, 2, 1, 2);
    EXPECT_EQ(entry(palette(two), 1), Bytes({255, 255, 255, 0}));
    cPixmap all(1, 2, 1, 256);
    EXPECT_EQ(entry(palette(all), 128), Bytes({128, 128, 128, 0}));
}

TEST(Pixmap, SizesThatCannotBeHeldAreRefused) {
    struct Case {
        const char* name;
        int bits, width, height;
    };
    // The last case needs 0x10000 * 4 bytes a row times 0x10000 rows, which is 2^34 bytes. A
    // product kept in 32 bits would wrap to 0 and look acceptable, so the size has to be checked
    // in wider arithmetic.
    const Case cases[] = {
        {"no bits", 0, 2, 2},
        {"more than 32 bits", 33, 2, 2},
        {"negative width", 24, -1, 2},
        {"negative height", 24, 2, -1},
        {"rows past 2 GiB", 32, 0x10000, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Catch<cQLOException>([&] { cPixmap p(1, c.bits, c.width, c.height, 0); }),
                  nullptr);
    }
}

TEST(Pixmap, FreshRowsHoldTheirStoredIndex) {
    // A new image fills each row with its position in storage, counted from the bottom. Of three
    // rows, row 0 is stored last and holds 2, while row 2 holds 0.
    cPixmap p(1, 8, 3, 3, 0);
    EXPECT_EQ(p.ReadRow(0)[0], 2);
    EXPECT_EQ(p.ReadRow(1)[3], 1); // padding bytes too
    EXPECT_EQ(p.ReadRow(2)[0], 0);

    // The fill is one byte and wraps: row 0 is stored at 299 and holds 43, and row 43 is stored at
    // 256 and holds 0.
    cPixmap tall(1, 8, 1, 300, 0);
    EXPECT_EQ(tall.ReadRow(0)[0], 299 % 256);
    EXPECT_EQ(tall.ReadRow(299 - 256)[0], 0);

    cPixmap single(0, 8, 4, 3, 0);
    EXPECT_TRUE(single.IsSingleRow());
    EXPECT_EQ(bits(single, 1), Bytes(4, 0));
}

TEST(Pixmap, RowsOutsideTheImageAreRefused) {
    cPixmap whole(1, 8, 4, 3, 0);
    cPixmap single(0, 8, 4, 3, 0);
    const uint8_t row[4] = {};
    // Both kinds of image refuse the indices just outside 0..2, for reading, writing and direct
    // access alike.
    for (cPixmap* p : {&whole, &single}) {
        for (int r : {-1, 3}) {
            SCOPED_TRACE(r);
            EXPECT_NE(Catch<cQLOException>([&] { p->ReadRow(r); }), nullptr);
            EXPECT_NE(Catch<cQLOException>([&] { p->WriteRow(r, row); }), nullptr);
            EXPECT_NE(Catch<cQLOException>([&] { p->GetRowBuffer(r); }), nullptr);
        }
    }
}

TEST(Pixmap, RowZeroIsTheLastStoredRow) {
    cPixmap p(1, 8, 4, 2, 0);
    const uint8_t top[4] = {9, 8, 7, 6};
    EXPECT_EQ(p.WriteRow(0, top), 1);
    // Both calls give the same address, so a write through the row buffer is seen by ReadRow.
    EXPECT_EQ(p.GetRowBuffer(0), p.ReadRow(0));
    const Bytes b = bits(p, 2);
    EXPECT_EQ(Bytes(b.begin() + 4, b.end()), Bytes(top, top + 4));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), Bytes(4, 0));

    // The caller owns the block from GetDIB and must release it with free, not delete. It holds
    // the 40-byte header, the palette and then the rows, bottom row first.
    std::unique_ptr<uint8_t, void (*)(void*)> dib(static_cast<uint8_t*>(p.GetDIB()), std::free);
    BITMAPINFOHEADER h{};
    std::memcpy(&h, dib.get(), 40);
    EXPECT_EQ(h.biHeight, 2);
    const uint8_t* rowsAt = dib.get() + p.GetHeaderSize();
    EXPECT_EQ(Bytes(rowsAt, rowsAt + 4), Bytes(4, 0)); // the bottom row first
    EXPECT_EQ(Bytes(rowsAt + 4, rowsAt + 8), Bytes(top, top + 4));
    EXPECT_EQ(std::memcmp(dib.get() + 40, p.GetPalette(), 1024), 0);
}

TEST(Pixmap, BitsRoundTripAtEveryDepth) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        cPixmap p(1, depth, 5, 3, 0);
        // The buffer includes the padding bytes, and the comparison covers them too. The pattern
        // gives every byte a different value, since at most 60 bytes are used, so swapped or
        // shifted rows cannot pass.
        Bytes in(size_t(3) * p.GetBytesPerRow());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = uint8_t(i * 37 + 11);
        p.SetBits(in.data());
        EXPECT_EQ(bits(p, 3), in);
        // The buffer is bottom-up: its first row is image row 2.
        EXPECT_EQ(std::memcmp(p.ReadRow(2), in.data(), size_t(p.GetBytesPerRow())), 0);
    }
    // A single-row image moves one row of 16 bytes (15 rounded up) whatever its height says. The
    // 0x11 bytes after it show that GetBits stops there.
    cPixmap single(0, 24, 5, 3, 0);
    Bytes one(16, 0x5A);
    one.resize(32, 0xEE); // a second row that must not be touched nor read
    single.SetBits(one.data());
    Bytes out(32, 0x11);
    single.GetBits(out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(16, 0x5A));
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(16, 0x11));
}

TEST(Pixmap, RowsAsRGBAAtEachDepth) {
    struct Case {
        const char* name;
        int bits;
        Bytes row;  // stored bytes of row 0
        Bytes rgba; // its first two pixels with alpha 200
    };
    // Worked examples: 0x47 is pixel 4 (red), then pixel 7 (white). The bytes 0x00, 0x7C form the
    // little-endian word 0x7C00, whose five red bits are all set: 31 * 8 = 248, not 255. Only the
    // 32-bit row keeps its bytes as they are and ignores the alpha argument.
    const Case cases[] = {
        {"1 bit ignores the palette", 1, {0x80, 0, 0, 0}, {255, 255, 255, 200, 0, 0, 0, 200}},
        {"4 bits high nibble first", 4, {0x47, 0, 0, 0}, {255, 0, 0, 200, 255, 255, 255, 200}},
        {"8 bits through the palette", 8, {36 * 5, 5, 0, 0}, {255, 0, 0, 200, 0, 0, 255, 200}},
        {"16 bits 5-5-5", 16, {0x00, 0x7C, 0xFF, 0x7F}, {248, 0, 0, 200, 248, 248, 248, 200}},
        {"16 bits green field", 16, {0xE0, 0x03, 0x1F, 0x00}, {0, 248, 0, 200, 0, 0, 248, 200}},
        {"24 bits blue first", 24, {1, 2, 3, 4, 5, 6, 0, 0}, {3, 2, 1, 200, 6, 5, 4, 200}},
        {"32 bits kept with their alpha", 32, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPixmap p(1, c.bits, 2, 1, 0);
        // Both palette entries are made red, so the white and black result can only come from the
        // bits themselves.
        if (c.bits == 1) {
            const uint8_t red[8] = {0, 0, 255, 0, 0, 0, 255, 0};
            ASSERT_EQ(p.SetProperty(PROPERTY_PIXMAP_PALETTE, red, 8), 0);
        }
        Bytes row = c.row;
        row.resize(size_t(p.GetBytesPerRow()), 0);
        p.WriteRow(0, row.data());
        Bytes out(8, 0x33);
        p.GetRowRGBA(0, out.data(), 200);
        EXPECT_EQ(out, c.rgba);
    }
    // Two bits a pixel has no conversion: the call returns without an error and leaves the output
    // buffer as it was.
    cPixmap twoBits(1, 2, 2, 1, 0);
    Bytes out(8, 0x33);
    twoBits.GetRowRGBA(0, out.data(), 200);
    EXPECT_EQ(out, Bytes(8, 0x33));
}

TEST(Pixmap, PaletteAndHeaderPropertiesTakeTheirExactSize) {
    cPixmap p(1, 4, 2, 2, 0);
    uint8_t header[41] = {};
    EXPECT_EQ(p.GetProperty(PROPERTY_PIXMAP_INFO_HEADER, header, 41), kPropertyWrongSize);
    EXPECT_EQ(p.GetProperty(PROPERTY_PIXMAP_INFO_HEADER, header, 39), kPropertyWrongSize);
    // A refused read leaves the buffer alone; a copied header would have put its size, 40, in this
    // byte.
    EXPECT_EQ(header[0], 0);
    // The header cannot be set even at its right size, and the answer is the code for an unknown
    // property, not for a wrong size.
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_INFO_HEADER, header, 40), kPropertyUnknown);

    Bytes pal(64);
    for (size_t i = 0; i < pal.size(); ++i)
        pal[i] = uint8_t(i);
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), 60), kPropertyWrongSize);
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), 1024), kPropertyWrongSize);
    // Neither refused write reached the palette: entry 1 is still the default blue, where a copy
    // would have set its red to 6.
    EXPECT_EQ(p.GetPalette()[1].rgbRed, 0);
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), 64), 0);
    EXPECT_EQ(palette(p), pal);

    cPixmap direct(1, 24, 2, 2, 0);
    // Without a palette the exact size is 0, so a read of 0 bytes into null succeeds and a read of
    // 4 is refused.
    EXPECT_EQ(direct.GetPropertySize(PROPERTY_PIXMAP_PALETTE), 0);
    EXPECT_EQ(direct.GetProperty(PROPERTY_PIXMAP_PALETTE, nullptr, 0), 0);
    EXPECT_EQ(direct.GetProperty(PROPERTY_PIXMAP_PALETTE, pal.data(), 4), kPropertyWrongSize);
}

TEST(Pixmap, RowLengthIsReadOnlyAndGreyLevelsStayInRange) {
    cPixmap p(1, 12, 2, 16);
    const int32_t values[] = {1, 257, 0, -4};
    for (int32_t v : values) {
        EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_GREY_LEVELS, &v, 4), kPropertyUnknown) << v;
        EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_BYTES_PER_ROW, &v, 4), kPropertyUnknown) << v;
    }
    // 64 is a plausible row length, so its refusal shows that the property is read-only whatever
    // the value.
    const int32_t stride = 64;
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_BYTES_PER_ROW, &stride, 4), kPropertyUnknown);
    EXPECT_EQ(p.GetBytesPerRow(), 12);
    const int32_t levels = 100;
    EXPECT_EQ(p.SetProperty(PROPERTY_PIXMAP_GREY_LEVELS, &levels, 4), 0);
    int32_t read = 0;
    EXPECT_EQ(p.GetProperty(PROPERTY_PIXMAP_GREY_LEVELS, &read, 4), 0);
    EXPECT_EQ(read, 100);
    // The base properties still answer.
    EXPECT_EQ(p.SetProperty(PROPERTY_NAME, "sky", 4), 0);
    char name[8] = {};
    // Unlike the palette, the name can be read into a buffer larger than the text and its
    // terminator.
    EXPECT_EQ(p.GetProperty(PROPERTY_NAME, name, 8), 0);
    EXPECT_STREQ(name, "sky");
    int32_t kind = 0;
    EXPECT_EQ(p.GetProperty(PROPERTY_KIND, &kind, 4), 0);
    EXPECT_EQ(kind, 35);
}

namespace {
// A pixmap of 4 bytes a row whose rows are filled with one byte each.
std::unique_ptr<cPixmap> Filled(int height, uint8_t first) {
    auto p = std::make_unique<cPixmap>(1, 8, 4, height, 0);
    for (int r = 0; r < height; ++r) {
        const uint8_t row[4] = {uint8_t(first + r), uint8_t(first + r), uint8_t(first + r),
                                uint8_t(first + r)};
        p->WriteRow(r, row);
    }
    return p;
}

// The array's Add takes a pointer to the element, here the address of the parameter. Null is
// passed on like any other element.
void Add(cQLOobarray& array, CObject* object) {
    array.Add(&object);
}
} // namespace

TEST(Pixmap, MergeAppendsTheSourcesInArrayOrder) {
    auto a = Filled(4, 10), b = Filled(4, 20), c = Filled(1, 30);
    cPixmap dest(1, 8, 4, 10, 0);
    cQLOobarray sources(0);
    Add(sources, a.get());
    // A null source is skipped and takes up no row: b follows a directly at row 4.
    Add(sources, nullptr);
    Add(sources, b.get());
    Add(sources, c.get());
    dest.Merge(&sources);
    const uint8_t expected[] = {10, 11, 12, 13, 20, 21, 22, 23, 30};
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(dest.ReadRow(r)[0], expected[r]) << r;
    EXPECT_EQ(dest.ReadRow(9)[0], 0); // beyond the sources: the fresh fill
}

TEST(Pixmap, MergeChecksEverySourceBeforeWriting) {
    auto a = Filled(4, 10), b = Filled(4, 20);
    cPixmap wide(1, 8, 8, 2, 0);
    cQLOobj other(0);
    struct Case {
        const char* name;
        std::vector<CObject*> sources;
    };
    // In each case the first source is valid and would fit, so merging source by source would
    // alter the image before the bad one was met. With 7 rows, 4 + 4 is one too many; the wide
    // image would fit by rows (4 + 2) but has 8 bytes a row instead of 4.
    const Case cases[] = {
        {"too many rows", {a.get(), b.get()}},
        {"another row length", {a.get(), &wide}},
        {"not a pixmap", {a.get(), &other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPixmap dest(1, 8, 4, 7, 0);
        const Bytes before = bits(dest, 7);
        cQLOobarray sources(0);
        for (CObject* s : c.sources)
            Add(sources, s);
        EXPECT_NE(Catch<cQLOException>([&] { dest.Merge(&sources); }), nullptr);
        EXPECT_EQ(bits(dest, 7), before);
    }
}

// Source and destination are the same memory here, and the rows must come through unchanged.
TEST(Pixmap, MergeWithItselfCopiesItsOwnRows) {
    auto p = Filled(3, 40);
    cQLOobarray sources(0);
    Add(sources, p.get());
    p->Merge(&sources);
    EXPECT_EQ(p->ReadRow(2)[0], 42);
}

TEST(Pixmap, VRMLTextureNodeListsRowZeroFirst) {
    cPixmap p(1, 24, 2, 2, 0);
    // Stored pixels are blue, green, red, while the text has red first and then FF: the bytes 30
    // 20 10 are listed as 0x102030FF. Values are written without leading zeros, so black is 0xFF.
    const uint8_t top[8] = {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF};
    const uint8_t bottom[8] = {0, 0, 0xAB};
    p.WriteRow(0, top);
    p.WriteRow(1, bottom);
    image_test::TempFolder folder;
    const std::string path = folder.file("t.wrl");
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        p.OutputVRML(&file, 1, nullptr);
        file.Close();
    }
    const Bytes text = image_test::fileBytes(path);
    EXPECT_EQ(std::string(text.begin(), text.end()), "\tTexture2  { \n"
                                                     "\t\timage  2 2 4\n"
                                                     "\t\t 0x102030FF 0xFFFFFFFF \t\t\n"
                                                     "\t\t 0xAB0000FF 0xFF \t\t\n"
                                                     "\t} \n");
}

TEST(Pixmap, ShowRowDrawsOneRowThroughTheDeviceLayer) {
    cPixmap p(1, 24, 3, 2, 0);
    const uint8_t row1[12] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    p.WriteRow(1, row1);
    MemoryDC m(8, 8);
    // The arguments after the device are the image row, then x and y of its left end.
    EXPECT_EQ(p.ShowRow(m.dc(), 1, 2, 5), 1);
    EXPECT_EQ(GetPixel(m.dc(), 2, 5), COLORREF(0xFF0000)); // blue, as the platform orders it
    EXPECT_EQ(GetPixel(m.dc(), 3, 5), COLORREF(0x00FF00));
    EXPECT_EQ(GetPixel(m.dc(), 4, 5), COLORREF(0x0000FF));
    // Row 0 still holds its fresh fill of 1, which is not black, so three lit pixels mean that
    // only row 1 was drawn.
    EXPECT_EQ(m.lit().size(), 3u);

    cPixmap mono(1, 1, 2, 1, 0);
    // The highest bit is the leftmost pixel: 0x40 is binary 01000000, so pixel 1 is white and
    // pixel 0 black.
    const uint8_t bitsRow[4] = {0x40};
    mono.WriteRow(0, bitsRow);
    MemoryDC n(4, 4);
    mono.ShowRow(n.dc(), 0, 0, 0);
    EXPECT_EQ(GetPixel(n.dc(), 1, 0), COLORREF(0xFFFFFF));
    EXPECT_EQ(GetPixel(n.dc(), 0, 0), COLORREF(0));
}

TEST(Pixmap, OperationsNotOfferedRefuse) {
    cPixmap p(1, 24, 2, 2, 0);
    EXPECT_NE(Catch<CNotSupportedException>([&] { p.UnsupportedOpA(); }), nullptr);
    EXPECT_NE(Catch<CNotSupportedException>([&] { p.UnsupportedOpB(); }), nullptr);
    EXPECT_NE(Catch<CNotSupportedException>([&] { p.UnsupportedOpC(); }), nullptr);
}

#ifdef QUILO_VRML_READER
TEST(Pixmap, TheTextureNodeReadsInAnIndependentReader) {
    cPixmap p(1, 8, 3, 2, 0);
    image_test::TempFolder folder;
    const std::string path = folder.file("texture.wrl");
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // The node alone is not a complete file, so a header and a Separator are put around it.
        // The Cube after it shows that the reader finds the node's end and carries on.
        file.WriteString("#VRML V1.0 ascii\n\nSeparator {\n");
        p.OutputVRML(&file, 1, nullptr);
        file.WriteString("Cube { }\n}\n");
        file.Close();
    }
    // Leak checking is turned off so that leaks in the reader itself do not change its exit
    // status, which echo adds to the compared text.
    const std::string out =
        image_test::commandOutput("ASAN_OPTIONS=detect_leaks=0 '" + std::string(QUILO_VRML_READER) +
                                  "' '" + path + "'; echo status $?");
    EXPECT_EQ(out, "Texture2\nCube\nstatus 0\n"); // inside the one Separator
}
#else
// The same test name is kept, so a build without the reader reports the test as skipped instead of
// losing it.
TEST(Pixmap, TheTextureNodeReadsInAnIndependentReader) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif
