// Packed bitmaps are sized from their headers as they really are: colour
// tables, bit-field masks and top-down heights, and nothing past what the
// caller holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/win32_gdi.h"
#include "scene/PackedDIBSize.h"

namespace {
// Returns just the 40 header bytes, even if headerSize claims more; callers enlarge the buffer
// themselves.
std::vector<unsigned char> Header(int32_t width, int32_t height, uint16_t bits,
                                  uint32_t compression = BI_RGB, uint32_t coloursUsed = 0,
                                  uint32_t headerSize = 40) {
    BITMAPINFOHEADER h{};
    h.biSize = headerSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    h.biClrUsed = coloursUsed;
    std::vector<unsigned char> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}
} // namespace

TEST(PackedDIBSize, FromTheHeaderAsItIs) {
    constexpr uint32_t kBitFields = 3;
    struct Case {
        const char* name;
        std::vector<unsigned char> header;
        size_t size;
    };
    // Rows round up to 4 bytes: 33 pixels of 1 bit take 8 bytes, 3 pixels of 24 bits take 9 and so
    // 12. Three masks add 12 bytes after a 40-byte header, while a 108-byte one already contains
    // them.
    const Case cases[] = {
        {"32 bits, bottom-up", Header(64, 48, 32), 40 + 64 * 48 * 4},
        {"top-down counts its rows", Header(64, -48, 32), 40 + 64 * 48 * 4},
        {"24-bit rows padded to 32 bits", Header(3, 2, 24), 40 + 12 * 2},
        {"8 bits with no count carry 256 entries", Header(5, 2, 8), 40 + 256 * 4 + 8 * 2},
        {"8 bits with a count", Header(5, 2, 8, BI_RGB, 16), 40 + 16 * 4 + 8 * 2},
        {"1 bit", Header(33, 1, 1), 40 + 2 * 4 + 8},
        {"a count above 8 bits is a table too", Header(2, 2, 32, BI_RGB, 3), 40 + 12 + 16},
        {"bit fields after a plain header", Header(4, 4, 16, kBitFields), 40 + 12 + 8 * 4},
        {"bit fields inside a larger header", Header(4, 4, 16, kBitFields, 0, 108), 108 + 8 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> dib = c.header;
        // The added bytes are zero.
        dib.resize(c.size + 7); // more than the bitmap: only its own bytes count
        EXPECT_EQ(PackedDIBSize(dib.data(), dib.size()), c.size);
        EXPECT_EQ(PackedDIBSize(dib.data(), c.size), c.size);
        EXPECT_EQ(PackedDIBSize(dib.data(), c.size - 1), 0u); // one byte short
    }
}

TEST(PackedDIBSize, RefusesHeadersItCannotSize) {
    // In order: zero and negative width, zero height, an odd bit depth, two compressions that do
    // not fit the depth, 17 colours where 4 bits allow 16, and a 12-byte header.
    const std::vector<unsigned char> refused[] = {
        Header(0, 4, 32),
        Header(-4, 4, 32),
        Header(4, 0, 32),
        Header(4, 4, 12),
        Header(4, 4, 8, 1),
        Header(4, 4, 24, 3),
        Header(4, 4, 4, BI_RGB, 17),
        Header(4, 4, 32, 0, 0, 12),
    };
    for (const auto& header : refused) {
        std::vector<unsigned char> dib = header;
        // Ample room, so the refusal is due to the header and not to a short buffer.
        dib.resize(1 << 16);
        EXPECT_EQ(PackedDIBSize(dib.data(), dib.size()), 0u);
    }
    const std::vector<unsigned char> good = Header(1, 1, 32);
    // One byte less than the header needs.
    EXPECT_EQ(PackedDIBSize(good.data(), 39), 0u); // not even a header
    EXPECT_EQ(PackedDIBSize(nullptr, 100), 0u);
}
