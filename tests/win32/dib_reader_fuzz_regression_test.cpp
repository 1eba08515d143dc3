// Bitmaps found by fuzzing that once made the bitmap reader read past what
// the header declares.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi_test_support.h"

namespace {

// A header of the given size for a 1 x 1 bitmap with 32-bit bitfields, in a
// buffer of exactly that size: there is nothing after it.
std::vector<uint8_t> bitfieldsHeader(DWORD size) {
    BITMAPINFOHEADER h{};
    h.biSize = size;
    h.biWidth = 1;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_BITFIELDS;
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

} // namespace

// A header longer than 40 bytes but shorter than 52 has no room for the three
// masks, and none follow it: the bitmap is refused, not its masks read from
// beyond it.
TEST(DibReaderFuzzRegression, BitfieldsHeaderTooShortForItsMasksIsRefused) {
    MemoryDC m(4, 4);
    const uint32_t pixel = 0x00FFFFFFu;
    for (const DWORD size : {44u, 48u}) {
        std::vector<uint8_t> header = bitfieldsHeader(size);
        const auto* info = reinterpret_cast<const BITMAPINFO*>(header.data());
        EXPECT_EQ(SetDIBitsToDevice(m.dc(), 0, 0, 1, 1, 0, 0, 0, 1, &pixel, info, DIB_RGB_COLORS),
                  0)
            << size;
        EXPECT_EQ(
            StretchDIBits(m.dc(), 0, 0, 2, 2, 0, 0, 1, 1, &pixel, info, DIB_RGB_COLORS, SRCCOPY), 0)
            << size;
    }
    EXPECT_TRUE(m.lit().empty());
}

// A header long enough to hold the masks still uses them.
TEST(DibReaderFuzzRegression, BitfieldsHeaderHoldingItsMasksIsRead) {
    MemoryDC m(4, 4);
    std::vector<uint8_t> header = bitfieldsHeader(52);
    const uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    std::memcpy(header.data() + 40, masks, sizeof masks);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(header.data());
    const uint32_t pixel = 0x00FFFFFFu;
    EXPECT_EQ(SetDIBitsToDevice(m.dc(), 1, 1, 1, 1, 0, 0, 0, 1, &pixel, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(255, 255, 255));
}
