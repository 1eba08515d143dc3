/*
 * Checks how SetDIBitsToDevice and StretchDIBits put device-independent bitmaps on a device
 * context, pixel by pixel. PackedDib builds a header, table and pixel rows in one memory block; a
 * test hands its info() and bits() to a draw call on a small MemoryDC and reads the result back
 * with GetPixel. Rows are listed in the order they are stored, so with a positive height the
 * bottom row comes first. The stretch test also changes the screen size, which belongs to no
 * single DC, and sets it again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi_test_support.h"

namespace {

// A packed bitmap: the information header, its colour table or masks, then
// the rows as given, each padded to a multiple of 4 bytes.
class PackedDib {
  public:
    // Copies everything into words_, so the arguments need not outlive the call. The height goes
    // only into the header: a negative one marks a top-down image, and rows may hold fewer rows
    // than the height says.
    PackedDib(int width, int height, int bitCount, const std::vector<uint32_t>& table,
              const std::vector<std::vector<uint8_t>>& rows, DWORD compression = BI_RGB) {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bitCount);
        h.biCompression = compression;
        // With BI_BITFIELDS the table holds channel masks, not colours, so the header reports no
        // colours in use. Otherwise the count is the table size, which lets an 8-bit image carry
        // fewer than 256 entries.
        h.biClrUsed = compression == BI_BITFIELDS ? 0 : DWORD(table.size());
        // A row takes whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
        // units, so 12 bytes. The loop below raises this for a longer row, as with width 0, where
        // the formula gives 0 but a 4-byte row must still fit.
        size_t stride = ((size_t(bitCount) * width + 31) / 32) * 4;
        for (const auto& row : rows)
            stride = std::max(stride, (row.size() + 3) / 4 * 4);
        bitsOffset_ = sizeof h + 4 * table.size();
        // The + 3 rounds the byte count up to whole words, and the zero fill supplies the padding
        // after short rows.
        words_.assign((bitsOffset_ + stride * rows.size() + 3) / 4, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(words_.data());
        std::memcpy(bytes, &h, sizeof h);
        if (!table.empty()) std::memcpy(bytes + sizeof h, table.data(), 4 * table.size());
        for (size_t r = 0; r < rows.size(); ++r)
            std::memcpy(bytes + bitsOffset_ + r * stride, rows[r].data(), rows[r].size());
    }
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(words_.data()); }
    // Points into words_, so it is valid only while this object lives; the same holds for info().
    const void* bits() const {
        return reinterpret_cast<const uint8_t*>(words_.data()) + bitsOffset_;
    }

  private:
    // 32-bit elements rather than bytes keep the header aligned for access through a BITMAPINFO
    // pointer.
    std::vector<uint32_t> words_;
    size_t bitsOffset_ = 0;
};

// The colours of a test image by row from the top: red, green / blue, white.
const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
               kWhite = RGB(255, 255, 255);

} // namespace

TEST(GdiDib, TwentyFourBitDibLandsBottomRowFirst) {
    MemoryDC m(6, 6);
    // Stored bottom row first: blue green red, then the top row white red green.
    PackedDib dib(3, 2, 24, {},
                  {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 255, 0, 255, 0}});
    EXPECT_EQ(
        SetDIBitsToDevice(m.dc(), 2, 3, 3, 2, 0, 0, 0, 2, dib.bits(), dib.info(), DIB_RGB_COLORS),
        2);
    // Stored bytes run blue, green, red, the reverse of the RGB() arguments, so {255, 0, 0} is a
    // blue pixel.
    const COLORREF top[] = {kWhite, kRed, kGreen}, bottom[] = {kBlue, kGreen, kRed};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(GetPixel(m.dc(), 2 + x, 3), top[x]);
        EXPECT_EQ(GetPixel(m.dc(), 2 + x, 4), bottom[x]);
    }
    EXPECT_EQ(m.lit().size(), 6u);
}

TEST(GdiDib, EveryBitCountReadsItsPixels) {
    // A 2 x 2 image: top row red, green; bottom row blue, white.
    const std::vector<uint32_t> palette = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu};
    // One pixel format with the bytes that encode the image in it. Colour table entries are
    // 0x00RRGGBB, so red is 0x00FF0000 there, while the COLORREF that GetPixel returns for it is
    // 0x000000FF.
    struct Case {
        const char* name;
        int bitCount;
        DWORD compression;
        std::vector<uint32_t> table;
        std::vector<std::vector<uint8_t>> rows; // bottom row first
    };
    // Packed formats put the leftmost pixel in the highest bits: 0x23 at 4 bits is index 2, blue,
    // then index 3, white. The 16-bit words are little-endian: 0x00, 0x7C is 0x7C00, the five red
    // bits of 5-5-5, while the masked case has six green bits and red at 0xF800. The last case
    // swaps the red and blue masks, so its bytes run red, green, blue.
    const Case cases[] = {
        {"1", 1, BI_RGB, {0x000000FFu, 0x00FFFFFFu}, {{0x40}, {0x00}}}, // blue white / blue blue
        {"4", 4, BI_RGB, palette, {{0x23}, {0x01}}},
        {"8", 8, BI_RGB, palette, {{2, 3}, {0, 1}}},
        {"16", 16, BI_RGB, {}, {{0x1F, 0x00, 0xFF, 0x7F}, {0x00, 0x7C, 0xE0, 0x03}}},
        {"16 masks",
         16,
         BI_BITFIELDS,
         {0xF800u, 0x07E0u, 0x001Fu},
         {{0x1F, 0x00, 0xFF, 0xFF}, {0x00, 0xF8, 0xE0, 0x07}}},
        {"24", 24, BI_RGB, {}, {{255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}}},
        {"32", 32, BI_RGB, {}, {{255, 0, 0, 0, 255, 255, 255, 0}, {0, 0, 255, 0, 0, 255, 0, 0}}},
        {"32 masks",
         32,
         BI_BITFIELDS,
         {0x000000FFu, 0x0000FF00u, 0x00FF0000u},
         {{0, 0, 255, 0, 255, 255, 255, 0}, {255, 0, 0, 0, 0, 255, 0, 0}}},
    };
    for (const Case& c : cases) {
        MemoryDC m(2, 2);
        PackedDib dib(2, 2, c.bitCount, c.table, c.rows, c.compression);
        ASSERT_EQ(SetDIBitsToDevice(m.dc(), 0, 0, 2, 2, 0, 0, 0, 2, dib.bits(), dib.info(),
                                    DIB_RGB_COLORS),
                  2)
            << c.name;
        // A two-entry table has no red or green, so this case checks one pixel of each row only.
        if (c.bitCount == 1) {
            EXPECT_EQ(GetPixel(m.dc(), 0, 0), kBlue);
            EXPECT_EQ(GetPixel(m.dc(), 1, 1), kWhite);
            continue;
        }
        // A 5-bit channel must widen to the full range: 31 has to read back as 255, where a plain
        // shift by 3 would give 248 and fail here.
        EXPECT_EQ(GetPixel(m.dc(), 0, 0), kRed) << c.name;
        EXPECT_EQ(GetPixel(m.dc(), 1, 0), kGreen) << c.name;
        EXPECT_EQ(GetPixel(m.dc(), 0, 1), kBlue) << c.name;
        EXPECT_EQ(GetPixel(m.dc(), 1, 1), kWhite) << c.name;
    }
}

TEST(GdiDib, TopDownDibAndOneScanLineOfATallerImage) {
    MemoryDC m(3, 3);
    PackedDib topDown(1, -2, 24, {}, {{0, 0, 255}, {255, 0, 0}}); // red above blue
    SetDIBitsToDevice(m.dc(), 0, 0, 1, 2, 0, 0, 0, 2, topDown.bits(), topDown.info(),
                      DIB_RGB_COLORS);
    EXPECT_EQ(GetPixel(m.dc(), 0, 0), kRed);
    EXPECT_EQ(GetPixel(m.dc(), 0, 1), kBlue);
    // One row of a 2-row image, handed over alone, drawn one pixel high.
    PackedDib tall(2, 2, 24, {}, {{0, 255, 0, 0, 255, 0}});
    // The scan line count of 1 tells the call that the buffer holds a single row, although the
    // header says 2. The return value counts the lines supplied, not the header's height.
    EXPECT_EQ(
        SetDIBitsToDevice(m.dc(), 1, 2, 2, 1, 0, 0, 0, 1, tall.bits(), tall.info(), DIB_RGB_COLORS),
        1);
    EXPECT_EQ(GetPixel(m.dc(), 1, 2), kGreen);
    EXPECT_EQ(GetPixel(m.dc(), 2, 2), kGreen);
    EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(0, 0, 0));
}

TEST(GdiDib, SourceRectangleOfABottomUpDibStartsAtItsLowerLeftCorner) {
    // A 3 x 3 grey ramp: the pixel in column c of stored row r has value 10 r + c + 1.
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < 3; ++r) {
        // Equal blue, green and red bytes make the byte order irrelevant, so a value names its
        // origin: 12 is row 1, column 1.
        std::vector<uint8_t> row;
        for (int c = 0; c < 3; ++c)
            row.insert(row.end(), 3, uint8_t(10 * r + c + 1));
        rows.push_back(row);
    }
    PackedDib dib(3, 3, 24, {}, rows);
    auto grey = [](int v) { return RGB(v, v, v); };
    MemoryDC m(2, 2);
    // Columns 1 and 2 of the two bottom rows: the middle row lands on top.
    SetDIBitsToDevice(m.dc(), 0, 0, 2, 2, 1, 0, 0, 3, dib.bits(), dib.info(), DIB_RGB_COLORS);
    // Source y 0 with height 2 selects stored rows 0 and 1. Row 1 is the upper one, so 10 * 1 + 1
    // + 1 = 12 is at the top left, and row 0 gives 2 below it.
    EXPECT_EQ(GetPixel(m.dc(), 0, 0), grey(12));
    EXPECT_EQ(GetPixel(m.dc(), 1, 0), grey(13));
    EXPECT_EQ(GetPixel(m.dc(), 0, 1), grey(2));
    MemoryDC n(2, 2);
    // Source y 1 also counts up from the bottom: stored rows 1 and 2 are taken with row 2 on top,
    // hence 21 above and 12 at the lower right.
    StretchDIBits(n.dc(), 0, 0, 2, 2, 0, 1, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(n.dc(), 0, 0), grey(21));
    EXPECT_EQ(GetPixel(n.dc(), 1, 1), grey(12));
}

TEST(GdiDib, StretchScalesAndMirrors) {
    MemoryDC m(4, 4);
    // Top row red green, bottom row blue white, 32 bits as the engine hands it.
    PackedDib dib(2, 2, 32, {}, {{255, 0, 0, 0, 255, 255, 255, 0}, {0, 0, 255, 0, 0, 255, 0, 0}});
    // The result is the number of source lines, 2, not the 4 destination rows.
    EXPECT_EQ(StretchDIBits(m.dc(), 0, 0, 4, 4, 0, 0, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const COLORREF expected = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
            EXPECT_EQ(GetPixel(m.dc(), x, y), expected) << x << "," << y;
        }
    // A negative destination height turns the image upside down.
    StretchDIBits(m.dc(), 0, 2, 2, -2, 0, 0, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    // The call covers rows 0 and 1, above its start at y 2. Both pixels checked here were red
    // after the first stretch, so they show that the second one drew.
    EXPECT_EQ(GetPixel(m.dc(), 0, 0), kBlue);
    EXPECT_EQ(GetPixel(m.dc(), 1, 1), kGreen);
    // The camera image copied whole onto the display.
    qlowinSetScreenSize(8, 8);
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // The 2 x 2 image just fits into the last corner of the 8 x 8 screen, at pixels 6 and 7 each
    // way.
    EXPECT_EQ(StretchDIBits(display, 6, 6, 2, 2, 0, 0, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    EXPECT_EQ(GetPixel(display, 6, 6), kRed);
    EXPECT_EQ(GetPixel(display, 7, 7), kWhite);
    DeleteDC(display);
    // Tests that run later in the same process must not find the 8 x 8 screen.
    qlowinSetScreenSize(1024, 768);
}

TEST(GdiDib, HeadersThatCannotBeDrawnAreRefused) {
    MemoryDC m(2, 2);
    // The header is fine in itself; only the DIB_PAL_COLORS usage makes this call return 0.
    PackedDib good(1, 1, 8, {0x00FF0000u}, {{0}});
    EXPECT_EQ(
        SetDIBitsToDevice(m.dc(), 0, 0, 1, 1, 0, 0, 0, 1, good.bits(), good.info(), DIB_PAL_COLORS),
        0);
    struct Bad {
        int width, height, bitCount;
        DWORD compression;
    };
    // After the compression type, the cases are a depth of 2 bits, an empty width, an empty
    // height, and channel masks with a depth that takes none.
    const Bad cases[] = {{1, 1, 8, 1 /* run-length */},
                         {1, 1, 2, BI_RGB},
                         {0, 1, 24, BI_RGB},
                         {1, 0, 24, BI_RGB},
                         {1, 1, 24, BI_BITFIELDS}};
    for (const Bad& c : cases) {
        PackedDib bad(c.width, c.height, c.bitCount, {}, {{0, 0, 0, 0}}, c.compression);
        EXPECT_EQ(SetDIBitsToDevice(m.dc(), 0, 0, 1, 1, 0, 0, 0, 1, bad.bits(), bad.info(),
                                    DIB_RGB_COLORS),
                  0);
        EXPECT_EQ(StretchDIBits(m.dc(), 0, 0, 1, 1, 0, 0, 1, 1, bad.bits(), bad.info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    EXPECT_TRUE(m.lit().empty());
    // An index past the colour table reads as black, not past the table.
    PackedDib shortTable(2, 1, 8, {0x00FFFFFFu}, {{0, 200}});
    // The table has one entry, so index 0 is white and index 200 lies far outside it.
    SetDIBitsToDevice(m.dc(), 0, 0, 2, 1, 0, 0, 0, 1, shortTable.bits(), shortTable.info(),
                      DIB_RGB_COLORS);
    EXPECT_EQ(GetPixel(m.dc(), 0, 0), kWhite);
    EXPECT_EQ(GetPixel(m.dc(), 1, 0), RGB(0, 0, 0));
}
