// BMP files: pixel decoding of raw and run-length rows, and the row readers.
#include <cstring>

#include "renderer/system/Stream.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/BmpFormat.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableRows.h"

namespace {

BmpState* stateOf(const Table* table) {
    return static_cast<BmpState*>(table->formatState);
}

void paletteColour(const BmpState* s, int32_t index, unsigned char* rgba) {
    const unsigned char* e = s->palette + 4 * (index & (s->paletteEntries - 1));
    rgba[0] = e[2];
    rgba[1] = e[1];
    rgba[2] = e[0];
    rgba[3] = 255;
}

// n pixels from column x of an uncompressed file row into RGBA.
ZvStatus readRawPart(BmpState* s, int32_t r, int32_t x, int32_t n, unsigned char* rgba) {
    const int64_t first = s->bitCount == 24 ? 3 * static_cast<int64_t>(x)
                                            : (static_cast<int64_t>(x) * s->bitCount) / 8;
    const int64_t last = s->bitCount == 24 ? 3 * static_cast<int64_t>(x + n)
                                           : (static_cast<int64_t>(x + n) * s->bitCount + 7) / 8;
    ZvStatus status = seekTableStream(s->stream, s->bitsOffset + r * s->stride + first);
    if (status == 0) status = readTableBytes(s->stream, s->rowBytes + first, last - first);
    if (status != 0) return status;
    const unsigned char* row = s->rowBytes;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t px = x + i;
        unsigned char* out = rgba + 4 * i;
        switch (s->bitCount) {
        case 1:
            paletteColour(s, (row[px / 8] >> (7 - px % 8)) & 1, out);
            break;
        case 4:
            paletteColour(s, px % 2 == 0 ? row[px / 2] >> 4 : row[px / 2] & 0x0F, out);
            break;
        case 8:
            paletteColour(s, row[px], out);
            break;
        default:
            out[0] = row[3 * px + 2];
            out[1] = row[3 * px + 1];
            out[2] = row[3 * px];
            out[3] = 255;
            break;
        }
    }
    return 0;
}

// The next packet of a run-length image into the pending values; lineEnd
// tells an end-of-line escape.
ZvStatus nextPacket(BmpState* s, bool* lineEnd) {
    *lineEnd = false;
    const unsigned char* p = fetchStream(s->stream, 2);
    if (p == nullptr) return tableStatus(READ_ERROR);
    const int32_t n = p[0];
    const int32_t v = p[1];
    s->pendingAt = 0;
    s->pendingCount = 0;
    const bool four = s->bitCount == 4;
    if (n > 0) {
        for (int32_t i = 0; i < n; ++i)
            s->pending[i] = static_cast<unsigned char>(four ? (i % 2 == 0 ? v >> 4 : v & 0x0F) : v);
        s->pendingCount = n;
        return 0;
    }
    if (v == 0) {
        *lineEnd = true;
        return 0;
    }
    if (v == 1) return tableStatus(BAD_FILE);
    if (v == 2) {
        if (fetchStream(s->stream, 2) == nullptr) return tableStatus(READ_ERROR);
        return tableStatus(NOT_SUPPORTED);
    }
    int32_t bytes = four ? (v + 1) / 2 : v;
    bytes += bytes % 2;
    const unsigned char* data = fetchStream(s->stream, bytes);
    if (data == nullptr) return tableStatus(READ_ERROR);
    for (int32_t i = 0; i < v; ++i)
        s->pending[i] = four ? (i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0x0F) : data[i];
    s->pendingCount = v;
    return 0;
}

// Encoders often code a line a little longer than the image (a padded line,
// or a run that overshoots), so what follows a filled row up to its
// end-of-line escape lies past the width and is dropped.
ZvStatus skipPastWidth(BmpState* s) {
    for (;;) {
        bool lineEnd = false;
        const ZvStatus status = nextPacket(s, &lineEnd);
        if (status != 0) return status;
        if (lineEnd) break;
    }
    s->pendingAt = s->pendingCount = 0;
    s->rowFilled = false;
    return 0;
}

// Decodes the next file row of a run-length image into the row buffer of
// palette indexes. Packets are clipped at the row end; an end-of-line escape
// inside the row fills the rest with entry 0.
ZvStatus decodePackedRow(BmpState* s) {
    if (s->rowFilled) {
        const ZvStatus status = skipPastWidth(s);
        if (status != 0) return status;
    }
    int32_t column = 0;
    while (column < s->width) {
        if (s->pendingAt < s->pendingCount) {
            const int32_t take = s->pendingCount - s->pendingAt < s->width - column
                                     ? s->pendingCount - s->pendingAt
                                     : s->width - column;
            std::memcpy(s->indexes + column, s->pending + s->pendingAt, static_cast<size_t>(take));
            s->pendingAt += take;
            column += take;
            continue;
        }
        bool lineEnd = false;
        const ZvStatus status = nextPacket(s, &lineEnd);
        if (status != 0) return status;
        if (lineEnd) {
            std::memset(s->indexes + column, 0, static_cast<size_t>(s->width - column));
            return 0;
        }
    }
    // The rest of a packet that reached past the width is dropped with what
    // follows it up to the line's end, read when the next row is wanted.
    s->pendingAt = s->pendingCount = 0;
    s->rowFilled = true;
    return 0;
}

// n pixels from column x of file row r of a compressed image, which is read
// in file order only.
ZvStatus readPackedPart(BmpState* s, int32_t r, int32_t x, int32_t n, unsigned char* rgba) {
    const int64_t at = x + static_cast<int64_t>(r) * s->width;
    if (s->pixelsDecoded < 0 || at != s->pixelsDecoded) return tableStatus(SEQUENTIAL_READ_ONLY);
    ZvStatus status = 0;
    if (at == 0) {
        status = seekTableStream(s->stream, s->bitsOffset);
        s->pendingAt = s->pendingCount = 0;
        s->rowFilled = false;
    }
    // A row's indexes stay decoded until its last part is read.
    if (status == 0 && x == 0) status = decodePackedRow(s);
    if (status != 0) {
        s->pixelsDecoded = -1;
        return status;
    }
    for (int32_t i = 0; i < n; ++i)
        paletteColour(s, s->indexes[x + i], rgba + 4 * i);
    s->pixelsDecoded = at + n;
    return 0;
}

ZvStatus readPart(BmpState* s, int32_t y, int32_t x, int32_t n, unsigned char* rgba) {
    const int32_t r = s->height - 1 - y;
    return s->compression != 0 ? readPackedPart(s, r, x, n, rgba) : readRawPart(s, r, x, n, rgba);
}

// The row parts of a request: the tail of the first row, whole rows and the head of the last.
struct Parts {
    int32_t firstPart;
    int32_t lastRow;
};

ZvStatus checkRequest(const BmpState* s, const RowPos* position, int32_t count, Parts* parts) {
    const int32_t x = position->x;
    const int32_t y = position->y;
    if (count < 0 || x < 0 || x >= s->width || y < 0 || y >= s->height ||
        static_cast<int64_t>(y) * s->width + x + count > static_cast<int64_t>(s->width) * s->height)
        return tableStatus(INVALID_ARGUMENT);
    parts->firstPart = count < s->width - x ? count : s->width - x;
    parts->lastRow = y + (count - parts->firstPart + s->width - 1) / s->width;
    return 0;
}

void partOf(const BmpState* s, const RowPos* position, int32_t count, const Parts& parts,
            int32_t row, int32_t* x, int32_t* n, int64_t* before) {
    if (row == position->y) {
        *x = position->x;
        *n = parts.firstPart;
        *before = 0;
        return;
    }
    *x = 0;
    *before = parts.firstPart + static_cast<int64_t>(row - position->y - 1) * s->width;
    *n = static_cast<int32_t>(count - *before < s->width ? count - *before : s->width);
}

// Reads each part of a request from the last row to the first, the file's
// order, into the run texels and hands it to visit(row, texels before it, n,
// texels); stops at the first failed read.
template <typename Visit>
ZvStatus readPartsBackward(BmpState* s, const RowPos* position, int32_t count, const Parts& parts,
                           Visit visit) {
    for (int32_t row = parts.lastRow; row >= position->y; --row) {
        int32_t x = 0, n = 0;
        int64_t before = 0;
        partOf(s, position, count, parts, row, &x, &n, &before);
        const ZvStatus status = readPart(s, row, x, n, s->runTexels);
        if (status != 0) return status;
        visit(row, before, n, s->runTexels);
    }
    return 0;
}

} // namespace

// Rows from the last requested to the first, so that the file is walked forward.
ZvStatus bmpReadRows(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer) {
    *delivered = 0;
    BmpState* s = stateOf(table);
    if (s == nullptr || s->rowBytes == nullptr) return tableStatus(INFO_MISSING);
    Parts parts{};
    ZvStatus status = checkRequest(s, position, count, &parts);
    if (status != 0) return status;
    auto* out = static_cast<unsigned char*>(buffer);
    return readPartsBackward(s, position, count, parts,
                             [&](int32_t, int64_t before, int32_t n, const unsigned char* rgba) {
                                 unsigned char* to = out + before * table->texelSize;
                                 for (int32_t i = 0; i < n; ++i)
                                     std::memcpy(to + static_cast<int64_t>(i) * table->texelSize,
                                                 rgba + 4 * i,
                                                 static_cast<size_t>(table->texelSize));
                                 *delivered += n;
                             });
}

// Runs of each row part, decoded in the file's order (last row first) and
// placed in the image's order, so a compressed image reads in one call.
ZvStatus bmpReadRuns(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer) {
    *delivered = 0;
    BmpState* s = stateOf(table);
    if (s == nullptr || s->rowBytes == nullptr) return tableStatus(INFO_MISSING);
    Parts parts{};
    ZvStatus status = checkRequest(s, position, count, &parts);
    if (status != 0) return status;
    const int32_t rows = parts.lastRow - position->y + 1;
    auto* made =
        static_cast<SBRun*>(allocBytes(static_cast<size_t>(count > 0 ? count : 1) * sizeof(SBRun)));
    auto* starts =
        static_cast<int32_t*>(allocBytes(static_cast<size_t>(rows + 1) * sizeof(int32_t)));
    if (made == nullptr || starts == nullptr) status = tableStatus(NO_MEMORY);
    int32_t total = 0;
    // starts[k] is the first run of row position->y + k, filled last row first.
    if (status == 0)
        status = readPartsBackward(s, position, count, parts,
                                   [&](int32_t row, int64_t, int32_t n, const unsigned char* rgba) {
                                       int32_t runCount = 0;
                                       rgba2sbrun(rgba, n, made + total, &runCount);
                                       starts[row - position->y] = total;
                                       total += runCount;
                                   });
    if (status == 0) {
        auto* out = static_cast<SBRun*>(buffer);
        int32_t placed = 0;
        for (int32_t k = 0; k < rows; ++k) {
            const int32_t end = k == 0 ? total : starts[k - 1];
            const int32_t n = end - starts[k];
            std::memcpy(out + placed, made + starts[k], static_cast<size_t>(n) * sizeof(SBRun));
            placed += n;
        }
        *delivered = placed;
    }
    freeBytes(made);
    freeBytes(starts);
    return status;
}
