// TGA files: pixel coding of written rows, run-length packets and the writers.
#include <cstring>

#include "renderer/table/ByteOrder.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TgaFormat.h"

namespace {

TgaState* stateOf(const Table* table) {
    return static_cast<TgaState*>(table->formatState);
}

// A part of a row in file order: checks the position, then seeks (raw
// images) or holds the order (run-length images, whose packets are never cut).
ZvStatus startPart(TgaState* s, int32_t x, int32_t y) {
    // File rows run against y: with width 10 and height 4, (2, 0) lies in file row 3, at pixel 32.
    // Run-length rows therefore have to arrive from y = height - 1 down to 0, each from left to
    // right.
    const int64_t fileRow = s->height - 1 - y;
    const int64_t at = x + fileRow * s->width;
    if (s->runLength) {
        // Packets vary in length, so the byte offset of a pixel can't be computed and a part may
        // only continue at the pixel where the last one ended.
        if (at != s->pixelsPassed) return tableStatus(SEQUENTIAL_WRITE_ONLY);
        return 0;
    }
    // Raw pixels have a fixed size, so any position can be reached by a seek; the counter moves
    // along and writePart adds to it from here.
    s->pixelsPassed = at;
    return seekTableStream(s->stream, s->dataStart + at * s->pixelBytes);
}

// n RGBA texels of a raw row part, coded.
ZvStatus writePart(TgaState* s, const unsigned char* rgba, int32_t n) {
    // The coded pixels fill rowBytes from its start, overwriting the piece before, so each piece
    // must be written out before the next is coded.
    for (int32_t i = 0; i < n; ++i)
        tgaEncodePixel(s->pixelDepth, rgba + 4 * i, s->rowBytes + i * s->pixelBytes);
    const ZvStatus status =
        writeTableBytes(s->stream, s->rowBytes, static_cast<int64_t>(n) * s->pixelBytes);
    if (status != 0) return status;
    s->pixelsPassed += n;
    return 0;
}

// Writes count texels of the given layout from (x, y) on, row part by row part.
template <int32_t TexelBytes>
ZvStatus writeTexels(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                     const void* buffer) {
    *taken = 0;
    TgaState* s = stateOf(table);
    if (s == nullptr || s->stream == nullptr || s->rowBytes == nullptr)
        return tableStatus(INFO_MISSING);
    int32_t x = position->x;
    int32_t y = table->lastDim >= 1 ? position->y : 0;
    // The whole range is checked before anything is written, in 64 bits so that large sizes can't
    // overflow. With width 10 and height 4, five texels from (5, 3) just fit and six are refused.
    if (count < 0 || x < 0 || x >= s->width || y < 0 || y >= s->height ||
        static_cast<int64_t>(y) * s->width + x + count > static_cast<int64_t>(s->width) * s->height)
        return tableStatus(INVALID_ARGUMENT);
    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned char rgba[4 * 256];
    while (count > 0) {
        // A part ends at the row end: five texels from x = 7 in a row of 10 become parts of 3 and
        // 2.
        const int32_t n = count < s->width - x ? count : s->width - x;
        ZvStatus status = startPart(s, x, y);
        if (status != 0) return status;
        // Run-length parts are packed whole; raw ones go in pieces.
        if (s->runLength) {
            // The coded pixels sit behind the room their packet headers need.
            unsigned char* pixels = s->rowBytes + n;
            for (int32_t i = 0; i < n; ++i) {
                const unsigned char* t = in + static_cast<int64_t>(i) * TexelBytes;
                // t[3] is read only for four-byte texels, so a three-byte buffer isn't read past
                // its end; its pixels get alpha 255.
                const unsigned char c[4] = {
                    t[0], t[1], t[2], static_cast<unsigned char>(TexelBytes == 4 ? t[3] : 255)};
                tgaEncodePixel(s->pixelDepth, c, pixels + static_cast<int64_t>(i) * s->pixelBytes);
            }
            // Each packet adds one header byte and covers at least one pixel, so the output never
            // overtakes the n bytes of headroom. rowBytes must hold n * (pixelBytes + 1) bytes
            // here.
            const int32_t bytes = tgaPackPixels(pixels, n, s->pixelBytes, s->rowBytes);
            status = writeTableBytes(s->stream, s->rowBytes, bytes);
            if (status != 0) return status;
            s->pixelsPassed += n;
        } else {
            for (int32_t done = 0; done < n;) {
                // A piece is bounded by the 256 texels of the rgba array: a part of 600 goes out
                // as 256, 256 and 88, back to back after the single seek.
                const int32_t piece = n - done < 256 ? n - done : 256;
                for (int32_t i = 0; i < piece; ++i) {
                    const unsigned char* t = in + static_cast<int64_t>(done + i) * TexelBytes;
                    rgba[4 * i] = t[0];
                    rgba[4 * i + 1] = t[1];
                    rgba[4 * i + 2] = t[2];
                    rgba[4 * i + 3] = TexelBytes == 4 ? t[3] : 255;
                }
                status = writePart(s, rgba, piece);
                // A failure here leaves out of *taken the pieces of this row already written,
                // since only whole parts are added.
                if (status != 0) return status;
                done += piece;
            }
        }
        in += static_cast<int64_t>(n) * TexelBytes;
        *taken += n;
        count -= n;
        x = 0;
        ++y;
    }
    return 0;
}

} // namespace

void tgaEncodePixel(int32_t depth, const unsigned char* rgba, unsigned char* p) {
    switch (depth) {
    case 8:
        p[0] = rgba[0];
        break;
    case 15:
    case 16:
        // Five high bits of each channel are kept and the top bit stays 0: (255, 128, 0) gives 31,
        // 16 and 0, which is 0x7E00.
        putLE16(p, static_cast<uint32_t>(((rgba[0] >> 3) << 10) | ((rgba[1] >> 3) << 5) |
                                         (rgba[2] >> 3)));
        break;
    default:
        p[0] = rgba[2];
        p[1] = rgba[1];
        p[2] = rgba[0];
        if (depth == 32) p[3] = rgba[3];
        break;
    }
}

// Packs in place when the pixels lie behind the output by at least one byte
// per pixel. A pixel equal to the next starts or extends a run packet; other pixels
// gather into a raw packet that stops before the next equal pair.
int32_t tgaPackPixels(const unsigned char* pixels, int32_t count, int32_t bytes,
                      unsigned char* out) {
    auto same = [&](int32_t a, int32_t b) {
        // Coded bytes are compared, so colours that differ only in bits lost by the coding still
        // join: at depth 16, red 248 and 255 both code as 31.
        return std::memcmp(pixels + a * bytes, pixels + b * bytes, static_cast<size_t>(bytes)) == 0;
    };
    int32_t made = 0;
    int32_t i = 0;
    while (i < count) {
        if (i + 1 < count && same(i, i + 1)) {
            int32_t n = 2;
            // The length is stored less one in seven bits, hence the limit of 128; a longer run
            // continues in another packet.
            while (i + n < count && n < 128 && same(i, i + n))
                ++n;
            out[made++] = static_cast<unsigned char>(0x80 | (n - 1));
            // Source and target may overlap when packing in place, which memcpy doesn't allow.
            std::memmove(out + made, pixels + i * bytes, static_cast<size_t>(bytes));
            made += bytes;
            i += n;
        } else {
            int32_t n = 1;
            // Pixels A B C C C give a raw packet of 2 (header 0x01), then a run of 3 (header
            // 0x82). The last pixel has no successor and is taken without a comparison.
            while (i + n < count && n < 128 && !(i + n + 1 < count && same(i + n, i + n + 1)))
                ++n;
            out[made++] = static_cast<unsigned char>(n - 1);
            std::memmove(out + made, pixels + i * bytes, static_cast<size_t>(n) * bytes);
            made += n * bytes;
            i += n;
        }
    }
    return made;
}

ZvStatus tgaWriteRGBA(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer) {
    return writeTexels<4>(table, position, count, taken, buffer);
}

ZvStatus tgaWriteRGB(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                     const void* buffer) {
    return writeTexels<3>(table, position, count, taken, buffer);
}

// Each run is cut at row ends; compressed parts become run packets of at most
// 128 pixels, raw parts the pixel repeated.
ZvStatus tgaWriteRuns(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer) {
    *taken = 0;
    TgaState* s = stateOf(table);
    if (s == nullptr || s->stream == nullptr || s->rowBytes == nullptr)
        return tableStatus(INFO_MISSING);
    int32_t x = position->x;
    int32_t y = table->lastDim >= 1 ? position->y : 0;
    // count is a number of runs here, not pixels, so only the start can be checked; *taken still
    // counts pixels.
    if (count < 0 || x < 0 || x >= s->width || y < 0 || y >= s->height)
        return tableStatus(INVALID_ARGUMENT);
    const auto* runs = static_cast<const SBRun*>(buffer);
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char rgba[4] = {runs[k].r, runs[k].g, runs[k].b, runs[k].a};
        unsigned char pixel[4];
        tgaEncodePixel(s->pixelDepth, rgba, pixel);
        int32_t left = runs[k].count;
        // A run with a count of zero or less writes nothing.
        while (left > 0) {
            // Tested only while pixels are left, so runs ending exactly at the last pixel succeed;
            // earlier parts are already written when this fails.
            if (y >= s->height) return tableStatus(INVALID_ARGUMENT);
            const int32_t n = left < s->width - x ? left : s->width - x;
            ZvStatus status = startPart(s, x, y);
            if (status != 0) return status;
            for (int32_t done = 0; done < n;) {
                int32_t piece = 0;
                int64_t bytes = 0;
                if (s->runLength) {
                    // A part of 300 pixels becomes packets of 128, 128 and 44, the last with
                    // header 0xAB.
                    piece = n - done < 128 ? n - done : 128;
                    s->rowBytes[0] = static_cast<unsigned char>(0x80 | (piece - 1));
                    std::memcpy(s->rowBytes + 1, pixel, static_cast<size_t>(s->pixelBytes));
                    bytes = 1 + s->pixelBytes;
                } else {
                    piece = n - done;
                    for (int32_t i = 0; i < piece; ++i)
                        std::memcpy(s->rowBytes + static_cast<int64_t>(i) * s->pixelBytes, pixel,
                                    static_cast<size_t>(s->pixelBytes));
                    bytes = static_cast<int64_t>(piece) * s->pixelBytes;
                }
                status = writeTableBytes(s->stream, s->rowBytes, bytes);
                if (status != 0) return status;
                s->pixelsPassed += piece;
                done += piece;
            }
            *taken += n;
            left -= n;
            x += n;
            // The position carries over to the next run, which may begin in the middle of a row.
            if (x >= s->width) {
                x = 0;
                ++y;
            }
        }
    }
    return 0;
}
