// Row conversion of the image object: 8-bit RGBA rows turned into the image's
// own pixels by copying, grey levels, direct colour, ordered dithering, error
// diffusion onto the fixed palettes, and palette mapping.
#include <cstring>
#include <new>

#include "core/cQLOException.h"
#include "image/ConvertState.h"
#include "image/DitherMatrices.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {
// The conversion types that ConvertRow knows; any other converts nothing.
enum ConvertType : int {
    CONVERT_COPY = 0,
    CONVERT_DIFFUSE = 1,
    CONVERT_GREY = 2,
    CONVERT_DIRECT = 3,
    CONVERT_DITHER16 = 4,
    CONVERT_DITHER8 = 5,
    CONVERT_PALETTE = 6,
};

// Diffusion sums carry errors from neighbouring pixels and can leave 0..255, so they are limited
// here before they index a 256-entry table or reach the colour map.
int Clamp(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Packs one pixel of 1 or 4 bits, the first pixel in the highest bits.
void PutBit(uint8_t* out, int x, bool set) {
    // Bits are only ORed in, so the row has to be zeroed before its first pixel; pixel 10 sets
    // 0x20 in byte 1.
    if (set) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}
void PutNibble(uint8_t* out, int x, int index) {
    // Even pixels take the high half of the byte and odd ones the low half, again by OR into a
    // zeroed row.
    out[x >> 1] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
}
} // namespace

// Types that would write past a row are refused before anything is written:
// direct colour needs 2 or 3 bytes a pixel, grey levels one byte a pixel and,
// at 8 bits, a grey ramp.
void cPixmap::CheckConversion(int type) const {
    const int bits = GetBitsPerPixel();
    const int64_t width = m_nWidth;
    // The width is 64-bit here, so that three times a large width cannot overflow before the
    // comparison.
    if (type == CONVERT_DIRECT && (bits == 16 ? 2 : 3) * width > m_nBytesPerRow) ThrowException();
    if (type == CONVERT_GREY) {
        if (width > m_nBytesPerRow) ThrowException();
        if (bits == 8 && (!m_bGrey || m_nGreyLevels < 2)) ThrowException();
    }
}

void cPixmap::BeginConvert(int type, int startRow) {
    // The palette count is 2, 16 or 256 for depths of 1, 4 or 8. Deeper images pass 1, which goes
    // unused because no colour map is built for them.
    BeginConvertWith(type, startRow, 1 << (GetBitsPerPixel() <= 8 ? GetBitsPerPixel() : 0));
}

void cPixmap::BeginConvertWith(int type, int startRow, int paletteEntries) {
    CheckConversion(type);
    std::unique_ptr<ConvertState> state(new (std::nothrow) ConvertState);
    if (!state) CMemoryException::Throw();
    state->type = type;
    state->nextRow = startRow;
    const int bits = GetBitsPerPixel();
    try {
        if (type == CONVERT_DIFFUSE || type == CONVERT_PALETTE) {
            // Each channel has two error rows, one for the row in hand and one for the row below.
            // The extra element takes what the last pixel passes to its right, so the inner loop
            // needs no test at that edge.
            for (auto& set : state->errors)
                for (auto& channel : set)
                    channel.assign(static_cast<size_t>(m_nWidth) + 1, 0);
        }
        if (type == CONVERT_DIFFUSE) {
            // Six levels per channel, 51 apart, make the index 36r + 6g + b, from 0 to 215. For
            // 130 the level is 2, the red part 72 and the level value 102.
            for (int v = 0; v < 256; ++v) {
                const int level = v / 51;
                state->redPart[v] = 36 * level;
                state->greenPart[v] = 6 * level;
                state->bluePart[v] = level;
                state->levelValue[v] = 51 * level;
            }
        }
        // Above 8 bits there is no palette to map onto.
        if (type == CONVERT_PALETTE && bits <= 8)
            state->colorMap.reset(new InverseColorMap(m_info->palette, paletteEntries));
    } catch (const std::bad_alloc&) {
        CMemoryException::Throw();
    }
    // The member is replaced only once the state is complete, so an exception above leaves the
    // earlier state as it was.
    m_pConvert = std::move(state);
}

void cPixmap::EndConvert() {
    m_pConvert.reset();
}

void cPixmap::ConvertRow(const uint8_t* rgba) {
    ConvertState* state = m_pConvert.get();
    if (!state) ThrowException();
    const int row = state->nextRow;
    uint8_t* out = GetRowBuffer(row);
    const int bits = GetBitsPerPixel();
    switch (state->type) {
    case CONVERT_COPY:
        // The row is taken as raw bytes without reordering channels, so the caller must supply at
        // least bytes-per-row of them.
        std::memcpy(out, rgba, static_cast<size_t>(m_nBytesPerRow));
        break;
    case CONVERT_GREY:
        for (int x = 0; x < m_nWidth; ++x) {
            const uint8_t* p = rgba + size_t(x) * 4;
            // The average is scaled to the ramp with integer division at each step. With 16
            // levels, (200, 100, 50) averages 116, and 116 * 15 / 255 stores 6; white stores 15.
            out[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3 * (m_nGreyLevels - 1) / 255);
        }
        break;
    case CONVERT_DIRECT:
        for (int x = 0; x < m_nWidth; ++x) {
            const uint8_t* p = rgba + size_t(x) * 4;
            if (bits == 16) {
                // Five bits per channel, red highest, are stored low byte first: (255, 128, 0)
                // gives 0x7E00, stored as 00 7E.
                const int word = ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);
                out[2 * x] = static_cast<uint8_t>(word);
                out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
            } else {
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            }
        }
        break;
    case CONVERT_DITHER16:
    case CONVERT_DITHER8:
        DitherRow(rgba, out);
        break;
    case CONVERT_DIFFUSE:
    case CONVERT_PALETTE:
        DiffuseRow(rgba, out);
        break;
    default:
        break;
    }
    if (m_bFileBacked) WriteRow(row, out);
    // Callers pass no row number, so each call must supply the next row down; the count moves on
    // only after the row is stored.
    state->nextRow = row + 1;
}

// Ordered dithering: the matrix row advances before each row, so a
// conversion's first row uses matrix row 1.
void cPixmap::DitherRow(const uint8_t* rgba, uint8_t* out) {
    ConvertState& state = *m_pConvert;
    const int n = state.type == CONVERT_DITHER16 ? 16 : 8;
    state.ditherRow = (state.ditherRow + 1) % n;
    const int bits = GetBitsPerPixel();
    if (bits == 4) std::memset(out, 0, (size_t(m_nWidth) + 1) / 2);
    if (bits == 1) std::memset(out, 0, (size_t(m_nWidth) + 7) / 8);
    for (int x = 0; x < m_nWidth; ++x) {
        const int d = n == 16 ? kDitherMatrix16[state.ditherRow][x % 16]
                              : kDitherMatrix8[state.ditherRow][x % 8];
        const uint8_t* p = rgba + size_t(x) * 4;
        switch (bits) {
        case 8: {
            const int e = d * 50 / 255;
            // A remainder above the scaled threshold raises the level by one. For 130 the level is
            // 2 with remainder 28: d = 100 gives e = 19 and level 3, while d = 200 gives e = 39
            // and level 2. 255 leaves no remainder, so it stays at 5.
            auto level = [e](int v) { return v / 51 + (v % 51 > e ? 1 : 0); };
            out[x] = static_cast<uint8_t>(36 * level(p[0]) + 6 * level(p[1]) + level(p[2]));
            break;
        }
        case 4:
            PutNibble(out, x, (p[0] >= d ? 4 : 0) + (p[1] >= d ? 2 : 0) + (p[2] >= d ? 1 : 0));
            break;
        case 1:
            PutBit(out, x, (p[0] + p[1] + p[2]) / 3 >= d);
            break;
        default:
            return;
        }
    }
}

// Error diffusion, left to right: 7/16 of a pixel's error goes to the right,
// 3/16, 5/16 and 1/16 to the three pixels below, by arithmetic shifts.
void cPixmap::DiffuseRow(const uint8_t* rgba, uint8_t* out) {
    ConvertState& state = *m_pConvert;
    const int bits = GetBitsPerPixel();
    if (bits != 8 && bits != 4 && bits != 1) return;
    if (bits == 8 && state.type == CONVERT_PALETTE && !state.colorMap) return;
    // The set filled for the row below becomes the current one, and the other is cleared for
    // reuse. This is why rows must come in order.
    state.current ^= 1;
    int32_t* current[3];
    int32_t* next[3];
    for (int c = 0; c < 3; ++c) {
        current[c] = state.errors[state.current][c].data();
        next[c] = state.errors[state.current ^ 1][c].data();
        std::memset(next[c], 0, (size_t(m_nWidth) + 1) * sizeof(int32_t));
    }
    if (bits == 4) std::memset(out, 0, (size_t(m_nWidth) + 1) / 2);
    if (bits == 1) std::memset(out, 0, (size_t(m_nWidth) + 7) / 8);
    const RGBQUAD* palette = m_info->palette;
    for (int x = 0; x < m_nWidth; ++x) {
        const uint8_t* p = rgba + size_t(x) * 4;
        const int s[3] = {p[0] + current[0][x], p[1] + current[1][x], p[2] + current[2][x]};
        int error[3];
        if (bits == 8 && state.type == CONVERT_DIFFUSE) {
            out[x] =
                static_cast<uint8_t>(state.redPart[Clamp(s[0])] + state.greenPart[Clamp(s[1])] +
                                     state.bluePart[Clamp(s[2])]);
            // The error is taken from the unclamped sum, so the excess is passed on: 270 is stored
            // as 255 and leaves 15, and -10 is stored as 0 and leaves -10.
            for (int c = 0; c < 3; ++c)
                error[c] = s[c] - state.levelValue[Clamp(s[c])];
        } else if (bits == 8) {
            const uint8_t index = state.colorMap->Lookup(Clamp(s[0]), Clamp(s[1]), Clamp(s[2]));
            out[x] = index;
            const RGBQUAD& entry = palette[index];
            // Only half the difference from the palette entry is spread, rounded towards zero,
            // which weakens the diffusion.
            error[0] = (s[0] - entry.rgbRed) / 2;
            error[1] = (s[1] - entry.rgbGreen) / 2;
            error[2] = (s[2] - entry.rgbBlue) / 2;
        } else if (bits == 4) {
            PutNibble(out, x,
                      (s[0] >= 127 ? 4 : 0) + (s[1] >= 127 ? 2 : 0) + (s[2] >= 127 ? 1 : 0));
            // Each channel is either 0 or 255 here: a sum of 127 sets its bit and leaves -128,
            // while 126 leaves 126.
            for (int c = 0; c < 3; ++c)
                error[c] = s[c] >= 127 ? s[c] - 255 : s[c];
        } else {
            const int g = (s[0] + s[1] + s[2]) / 3;
            PutBit(out, x, g >= 127);
            // All three channels receive the same error, that of the grey average.
            error[0] = error[1] = error[2] = g >= 127 ? g - 255 : g;
        }
        for (int c = 0; c < 3; ++c) {
            const int e = error[c];
            // Each share is rounded down separately, so the four need not add up to the error: 28
            // gives 12 to the right, then 1, 8 and 5 below, 26 in all.
            current[c][x + 1] += (7 * e) >> 4;
            next[c][x + 1] += e >> 4;
            next[c][x] += (5 * e) >> 4;
            // The first pixel has no neighbour below left, so that share is dropped.
            if (x > 0) next[c][x - 1] += (3 * e) >> 4;
        }
    }
}
