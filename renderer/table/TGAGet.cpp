// TGA files: pixel decoding, the decoded-row cache and the row reader.
#include <cstring>

#include "renderer/system/Stream.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TgaFormat.h"

namespace {

unsigned char fiveBits(uint32_t v) {
    return static_cast<unsigned char>(v * 8 + (v != 0 ? 7 : 0));
}

unsigned char twoBits(uint32_t v) {
    return static_cast<unsigned char>((v * 64) & 0xFF) + (v != 0 ? 63 : 0);
}

void decodeSixteen(const unsigned char* p, unsigned char* rgba) {
    const uint32_t v = getLE16(p);
    rgba[0] = fiveBits((v >> 10) & 31);
    rgba[1] = fiveBits((v >> 5) & 31);
    rgba[2] = fiveBits(v & 31);
}

// One colour-map entry of the given size.
void decodeEntry(int32_t size, const unsigned char* e, unsigned char* rgba) {
    switch (size) {
    case 8:
        rgba[0] = twoBits(e[0] & 0x03);
        rgba[1] = twoBits((e[0] >> 2) & 0x07);
        rgba[2] = twoBits((e[0] >> 3) & 0x1C);
        break;
    case 15:
    case 16:
        decodeSixteen(e, rgba);
        break;
    default: // 24 and 32
        rgba[0] = e[2];
        rgba[1] = e[1];
        rgba[2] = e[0];
        if (size == 32) rgba[3] = e[3];
        break;
    }
}

TgaState* stateOf(const Table* table) {
    return static_cast<TgaState*>(table->formatState);
}

// The file row that holds table row y.
int32_t fileRowOf(const TgaState* s, int32_t y) {
    return s->topOrigin ? y : s->height - 1 - y;
}

// One file pixel of a run-length image, through its packets.
ZvStatus nextPacketPixel(TgaState* s, unsigned char* pixel) {
    if (s->packetLeft == 0) {
        const unsigned char* h = fetchStream(s->stream, 1);
        if (h == nullptr) return tableStatus(READ_ERROR);
        s->packetLeft = (h[0] & 0x7F) + 1;
        s->packetRun = (h[0] & 0x80) != 0;
        if (s->packetRun) {
            const unsigned char* p = fetchStream(s->stream, s->pixelBytes);
            if (p == nullptr) return tableStatus(READ_ERROR);
            std::memcpy(s->packetPixel, p, static_cast<size_t>(s->pixelBytes));
        }
    }
    --s->packetLeft;
    if (s->packetRun) {
        std::memcpy(pixel, s->packetPixel, static_cast<size_t>(s->pixelBytes));
        return 0;
    }
    const unsigned char* p = fetchStream(s->stream, s->pixelBytes);
    if (p == nullptr) return tableStatus(READ_ERROR);
    std::memcpy(pixel, p, static_cast<size_t>(s->pixelBytes));
    return 0;
}

// Decodes the next file row of a run-length image into RGBA (or just passes
// it when out is null) and records where the row after it starts.
ZvStatus decodePackedRow(TgaState* s, int32_t row, unsigned char* out) {
    unsigned char pixel[4];
    for (int32_t x = 0; x < s->width; ++x) {
        const ZvStatus status = nextPacketPixel(s, pixel);
        if (status != 0) return status;
        if (out != nullptr) tgaDecodePixel(s, pixel, out + 4 * x);
    }
    if (row + 1 == s->rowsIndexed && row + 1 <= s->height) {
        TgaRowStart* next = &s->rowIndex[row + 1];
        next->offset = tableStreamPosition(s->stream);
        next->packetLeft = s->packetLeft;
        next->packetRun = s->packetRun;
        std::memcpy(next->packetPixel, s->packetPixel, sizeof next->packetPixel);
        ++s->rowsIndexed;
    }
    return 0;
}

// Brings a run-length image to the start of file row `row`: from its
// recorded start, or decoding forward from the last one recorded.
ZvStatus reachPackedRow(TgaState* s, int32_t row) {
    const int32_t from = row < s->rowsIndexed ? row : s->rowsIndexed - 1;
    const TgaRowStart* start = &s->rowIndex[from];
    ZvStatus status = seekTableStream(s->stream, start->offset);
    if (status != 0) return status;
    s->packetLeft = start->packetLeft;
    s->packetRun = start->packetRun;
    std::memcpy(s->packetPixel, start->packetPixel, sizeof s->packetPixel);
    for (int32_t r = from; r < row; ++r) {
        status = decodePackedRow(s, r, nullptr);
        if (status != 0) return status;
    }
    return 0;
}

// Decodes the block of cached rows that holds file row r.
ZvStatus fillCache(TgaState* s, int32_t r) {
    const int32_t first = r - r % s->cacheRows;
    int32_t count = s->height - first;
    if (count > s->cacheRows) count = s->cacheRows;
    s->cacheFirst = -1;
    ZvStatus status = 0;
    if (s->runLength) {
        status = reachPackedRow(s, first);
        for (int32_t k = 0; status == 0 && k < count; ++k)
            status =
                decodePackedRow(s, first + k, s->cache + static_cast<int64_t>(k) * s->width * 4);
    } else {
        const int64_t rowSize = static_cast<int64_t>(s->width) * s->pixelBytes;
        status = seekTableStream(s->stream, s->dataStart + first * rowSize);
        for (int32_t k = 0; status == 0 && k < count; ++k) {
            status = readTableBytes(s->stream, s->rowBytes, rowSize);
            unsigned char* out = s->cache + static_cast<int64_t>(k) * s->width * 4;
            for (int32_t x = 0; status == 0 && x < s->width; ++x)
                tgaDecodePixel(s, s->rowBytes + x * s->pixelBytes, out + 4 * x);
        }
    }
    if (status != 0) return status;
    s->cacheFirst = first;
    s->cacheCount = count;
    return 0;
}

// The decoded RGBA texels of table row y from column x on.
ZvStatus cachedRow(TgaState* s, int32_t y, int32_t x, const unsigned char** texels) {
    const int32_t r = fileRowOf(s, y);
    if (s->cacheFirst < 0 || r < s->cacheFirst || r >= s->cacheFirst + s->cacheCount) {
        const ZvStatus status = fillCache(s, r);
        if (status != 0) return status;
    }
    *texels = s->cache + (static_cast<int64_t>(r - s->cacheFirst) * s->width + x) * 4;
    return 0;
}

// n texels of one row part into the caller's texel layout.
void copyTexels(const unsigned char* from, int32_t n, int32_t texelSize, unsigned char* to) {
    if (texelSize == 4) {
        std::memcpy(to, from, static_cast<size_t>(n) * 4);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        to[3 * i] = from[4 * i];
        to[3 * i + 1] = from[4 * i + 1];
        to[3 * i + 2] = from[4 * i + 2];
    }
}

} // namespace

void tgaDecodePixel(const TgaState* s, const unsigned char* p, unsigned char* rgba) {
    rgba[3] = 255;
    if (s->mapped) {
        const int32_t index = p[s->pixelBytes - 1] - s->mapFirst;
        const int32_t entryBytes = (s->mapEntrySize + 7) / 8;
        if (index < 0 || index >= s->mapLength ||
            static_cast<int64_t>(index + 1) * entryBytes > s->mapBytes) {
            rgba[0] = rgba[1] = rgba[2] = 0;
            return;
        }
        decodeEntry(s->mapEntrySize, s->colourMap + index * entryBytes, rgba);
        return;
    }
    switch (s->pixelDepth) {
    case 8:
        if (s->grey) {
            rgba[0] = rgba[1] = rgba[2] = p[0];
        } else {
            rgba[0] = twoBits((p[0] >> 4) & 3);
            rgba[1] = twoBits((p[0] >> 2) & 2);
            rgba[2] = twoBits(p[0] & 3);
        }
        break;
    case 15:
    case 16:
        decodeSixteen(p, rgba);
        break;
    default:
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        if (s->pixelDepth == 32) rgba[3] = p[3];
        break;
    }
}

// Reads count texels from (x, y) on, continuing into the rows below. Rows are
// decoded a block at a time; run tables get runs that end at each row end.
ZvStatus tgaReadRows(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer) {
    *delivered = 0;
    TgaState* s = stateOf(table);
    if (s == nullptr || s->cache == nullptr) return tableStatus(INFO_MISSING);
    const int32_t x = position->x;
    const int32_t y = table->lastDim >= 1 ? position->y : 0;
    if (count < 0 || x < 0 || x >= s->width || y < 0 || y >= s->height ||
        static_cast<int64_t>(y) * s->width + x + count > static_cast<int64_t>(s->width) * s->height)
        return tableStatus(INVALID_ARGUMENT);
    // Row parts in table order: the tail of the first row, whole rows, the head of the last.
    const int32_t firstPart = count < s->width - x ? count : s->width - x;
    const int32_t rest = count - firstPart;
    const int32_t lastRow = y + (rest + s->width - 1) / s->width;
    auto partOf = [&](int32_t row, int32_t* px, int32_t* n, int64_t* before) {
        if (row == y) {
            *px = x;
            *n = firstPart;
            *before = 0;
        } else {
            *px = 0;
            const int64_t done = firstPart + static_cast<int64_t>(row - y - 1) * s->width;
            *n = static_cast<int32_t>(count - done < s->width ? count - done : s->width);
            *before = done;
        }
    };
    if (table->dataType == TD_SBRUN) {
        auto* runs = static_cast<SBRun*>(buffer);
        int32_t made = 0;
        for (int32_t row = y; row <= lastRow; ++row) {
            int32_t px = 0, n = 0;
            int64_t before = 0;
            partOf(row, &px, &n, &before);
            const unsigned char* texels = nullptr;
            const ZvStatus status = cachedRow(s, row, px, &texels);
            if (status != 0) {
                *delivered = made;
                return status;
            }
            int32_t runCount = 0;
            rgba2sbrun(texels, n, runs + made, &runCount);
            made += runCount;
        }
        *delivered = made;
        return 0;
    }
    // In file order: the last row first unless the origin is at the top.
    auto* out = static_cast<unsigned char*>(buffer);
    for (int32_t k = 0; k <= lastRow - y; ++k) {
        const int32_t row = s->topOrigin ? y + k : lastRow - k;
        int32_t px = 0, n = 0;
        int64_t before = 0;
        partOf(row, &px, &n, &before);
        const unsigned char* texels = nullptr;
        const ZvStatus status = cachedRow(s, row, px, &texels);
        if (status != 0) return status;
        copyTexels(texels, n, table->texelSize, out + before * table->texelSize);
        *delivered += n;
    }
    return 0;
}
