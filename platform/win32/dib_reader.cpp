// Device-independent bitmap headers, colour tables and pixels.
#include "platform/win32/dib_reader.h"

namespace qlowin {
namespace {

// Bitmaps wider or higher than this are refused.
constexpr int kMaxDimension = 1 << 16;

// Records where a mask starts and how many ones run on from there, which channel() needs to bring
// a sample to 8 bits. For 0x03E0 the shift is 5 and the width 5. A zero mask leaves both at 0, and
// channel() then gives 0.
void setMask(DibLayout& l, int channel, uint32_t mask) {
    l.masks[channel] = mask;
    int shift = 0, width = 0;
    if (mask) {
        while (!(mask & (1u << shift)))
            ++shift;
        // The bound of 32 ends a run that reaches the top bit, as shifting a 32-bit value by 32 is
        // undefined.
        while (shift + width < 32 && (mask & (1u << (shift + width))))
            ++width;
    }
    l.shifts[channel] = shift;
    l.widths[channel] = width;
}

uint32_t channel(const DibLayout& l, int c, uint32_t value) {
    if (l.widths[c] == 0) return 0;
    const uint32_t v = (value & l.masks[c]) >> l.shifts[c];
    // A channel of 8 bits or more keeps its top 8. A narrower one is stretched so that its largest
    // value gives 255: with 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    if (l.widths[c] >= 8) return v >> (l.widths[c] - 8);
    return v * 255u / ((1u << l.widths[c]) - 1u);
}

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool readDibLayout(const BITMAPINFO* info, UINT colorUse, DibLayout& l) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || colorUse != DIB_RGB_COLORS) return false;
    if (h.biWidth <= 0 || h.biWidth > kMaxDimension || h.biHeight == 0 ||
        h.biHeight > kMaxDimension || h.biHeight < -kMaxDimension)
        return false;
    l.width = h.biWidth;
    l.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    l.bottomUp = h.biHeight > 0;
    l.bitCount = h.biBitCount;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    l.stride = ((size_t(h.biBitCount) * size_t(h.biWidth) + 31) / 32) * 4;
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(info) + h.biSize;

    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        if (h.biCompression != BI_RGB) return false;
        const uint32_t most = 1u << h.biBitCount;
        // A count of 0 stands for the full table and a larger one is cut to it, so even 8 bits per
        // pixel stay within the 256 entries of palette.
        const uint32_t used = h.biClrUsed == 0 || h.biClrUsed > most ? most : h.biClrUsed;
        l.paletteCount = int(used);
        // Entries are stored blue first, so read32 leaves blue in the low byte, as dibPixel
        // returns it; the mask drops the fourth byte.
        for (uint32_t i = 0; i < used; ++i)
            l.palette[i] = read32(extra + 4 * i) & 0x00FFFFFFu;
        return true;
    }
    case 24:
        return h.biCompression == BI_RGB;
    case 16:
    case 32:
        if (h.biCompression == BI_RGB) {
            if (h.biBitCount == 16) {
                setMask(l, 0, 0x7C00u);
                setMask(l, 1, 0x03E0u);
                setMask(l, 2, 0x001Fu);
            } else {
                setMask(l, 0, 0x00FF0000u);
                setMask(l, 1, 0x0000FF00u);
                setMask(l, 2, 0x000000FFu);
            }
            return true;
        }
        if (h.biCompression == BI_BITFIELDS) {
            // The masks follow a 40-byte header, or lie inside a longer one;
            // a header longer than 40 bytes but too short to hold them has
            // neither.
            if (h.biSize != sizeof(BITMAPINFOHEADER) && h.biSize < 40 + 12) return false;
            const uint8_t* masks = h.biSize == sizeof(BITMAPINFOHEADER)
                                       ? extra
                                       : reinterpret_cast<const uint8_t*>(info) + 40;
            for (int c = 0; c < 3; ++c)
                setMask(l, c, read32(masks + 4 * c));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Expects a layout that readDibLayout accepted. Neither x nor row is checked here, and bottomUp is
// not applied: the caller picks the row.
uint32_t dibPixel(const DibLayout& l, const uint8_t* row, int x) {
    switch (l.bitCount) {
    case 1:
    case 4:
    case 8: {
        int index;
        // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1.
        if (l.bitCount == 1)
            index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        else if (l.bitCount == 4)
            index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        else
            index = row[x];
        // An index past the colour table gives black.
        return index < l.paletteCount ? l.palette[index] : 0u;
    }
    case 24: {
        const uint8_t* p = row + 3 * size_t(x);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    case 16:
    case 32: {
        const uint32_t v =
            l.bitCount == 16 ? uint32_t(row[2 * size_t(x)]) | uint32_t(row[2 * size_t(x) + 1]) << 8
                             : read32(row + 4 * size_t(x));
        return channel(l, 0, v) << 16 | channel(l, 1, v) << 8 | channel(l, 2, v);
    }
    default:
        return 0;
    }
}

} // namespace qlowin
