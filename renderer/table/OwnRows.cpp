// The renderer's own texture file: positioning, and the row readers and
// writers of every data type and file type, run-length files through their
// row index.
#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/OwnFile.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableRows.h"

namespace {

// Moves texels between caller buffers and the file, converting between the table's data type and
// the file's type code. Fixed-size texels go through startOf, which checks the request and finds
// the offset, and then moveTexels, which hands pieces of up to 4096 bytes to a converting lambda.
// Run-length files are read through seekRunTexel and nextRun and written through startRunWrite and
// putRunRecord. Both paths share position in the state; run files also use texelsPassed, runLeft
// and the row index, which must stay in step with it. A transfer may cross row ends but not the
// end of the level or table.
OwnFormatState* stateOf(const Table* table) {
    return static_cast<OwnFormatState*>(table->formatState);
}

// In these files a texel is four single colour bytes, so the readers and writers copy it without a
// swap even when TBL_SWAPPED is set.
bool isFourByteType(int32_t code) {
    return code == 2 || code == 21 || code == 22 || code == 23 || code == 27 || code == 28;
}

// Files of these codes have one row, so y is ignored and taken as 0.
bool isOneDType(int32_t code) {
    return code == 23 || code == 24;
}

bool isPyramidType(int32_t code) {
    return code == 22 || code == 27 || code == 28 || code == 29;
}

// The shape of what a transfer addresses: the current level of a pyramid,
// else the table; the texels' file offset is base + (x + y * width) * bytes.
struct Span {
    int64_t width;
    int64_t height;
    int64_t base;
    int32_t bytes;
};

ZvStatus spanOf(const Table* table, const OwnFormatState* s, Span* span) {
    span->bytes = ownTexelBytes(s->typeCode);
    if (span->bytes == 0) return tableStatus(BAD_FILE);
    span->width = table->resolution[0];
    span->height = isOneDType(s->typeCode) || table->lastDim < 1 ? 1 : table->resolution[1];
    span->base = OWN_HEADER_SIZE;
    if (isPyramidType(s->typeCode)) {
        // Level offsets follow from the sizes at the file's texel size, as every file lays them
        // out.
        const MipInfo* mip = &s->mip;
        const int32_t level = mip->currentLevel;
        // The level is checked against both the count and the array size before it indexes levels.
        if (level < 0 || level >= mip->levelCount || level >= MIP_MAX_LEVELS)
            return tableStatus(INVALID_ARGUMENT);
        // The stored offsets are not used because they count the table's texel size. With RGB8 and
        // an 8 by 8 level 0, level 1 starts at 192 in memory but at 8 * 8 * 4 = 256 in the file,
        // giving a base of 1156 + 256 = 1412.
        int64_t offset = 0;
        for (int32_t k = 0; k < level; ++k)
            offset +=
                static_cast<int64_t>(mip->levels[k].width) * mip->levels[k].height * span->bytes;
        span->width = mip->levels[level].width;
        span->height = mip->levels[level].height;
        span->base = OWN_TEXELS_OFFSET + offset;
    }
    return 0;
}

// The start of a transfer of count texels at the position, checked against the span.
ZvStatus startOf(const Table* table, const OwnFormatState* s, const RowPos* p, int32_t count,
                 Span* span, int64_t* first) {
    ZvStatus status = spanOf(table, s, span);
    if (status != 0) return status;
    const int64_t x = p->x;
    const int64_t y = isOneDType(s->typeCode) || table->lastDim < 1 ? 0 : p->y;
    // Only the start has to lie inside the width; the count may run on over the following rows.
    // With width 4 and height 3, x 2 and y 1 give first 6, so 6 texels fit exactly (6 + 6 = 12)
    // and 7 are refused. Even a count of 0 needs a valid start.
    if (count < 0 || x < 0 || x >= span->width || y < 0 || y >= span->height ||
        x + y * span->width + count > span->width * span->height)
        return tableStatus(INVALID_ARGUMENT);
    *first = x + y * span->width;
    return 0;
}

// Moves the file texels of a transfer in pieces through a buffer: a read hands
// each piece on after it is read, a write has each piece made before it is
// written and counts the texels taken.
template <bool writing, typename Each>
ZvStatus moveTexels(Table* table, const RowPos* p, int32_t count, int32_t* taken, Each each) {
    OwnFormatState* s = stateOf(table);
    Span span{};
    int64_t first = 0;
    ZvStatus status = startOf(table, s, p, count, &span, &first);
    if (status != 0) return status;
    status = ownReach(s, span.base + first * span.bytes, writing);
    if (status != 0) return status;
    unsigned char piece[8 * 512];
    // A piece holds 512 texels of 8 bytes or 1024 of 4, so 2500 four-byte texels move as 1024,
    // 1024 and 452. The division keeps whole texels in a piece, so a lambda does not see a split
    // one.
    const int32_t perPiece = static_cast<int32_t>(sizeof piece) / span.bytes;
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < perPiece ? count - done : perPiece;
        if (writing) each(piece, n, done);
        status = writing ? writeTableBytes(s->rowStream, piece, int64_t{n} * span.bytes)
                         : readTableBytes(s->rowStream, piece, int64_t{n} * span.bytes);
        if (status != 0) {
            // After a failure the stream's place is unknown, and -1 makes the next ownReach seek.
            s->position = -1;
            return status;
        }
        s->position += n * span.bytes;
        // Counted after each piece is written, so a later failure still reports the texels before
        // it.
        if (writing) {
            *taken += n;
        } else {
            each(piece, n, done);
        }
        done += n;
    }
    return 0;
}

template <typename Each>
ZvStatus readTexels(Table* table, const RowPos* p, int32_t count, Each each) {
    return moveTexels<false>(table, p, count, nullptr, each);
}

template <typename Make>
ZvStatus writeTexels(Table* table, const RowPos* p, int32_t count, int32_t* taken, Make make) {
    return moveTexels<true>(table, p, count, taken, make);
}

// Grey of a depth between the map's smallest and largest depths; a flat or
// empty map gives 0 instead of a division by nothing.
unsigned char depthGrey(const DepthInfo& d, float depth) {
    const float lo = d.smallestDepth;
    const float hi = d.largestDepth;
    if (!(hi > lo) || hi == -1.0f) return 0;
    // With limits 1 and 5, a depth of 3 gives 2 * 63.75 = 127.5 and is cut to 127. The tests below
    // keep the value inside 0 to 255 before the cast, and the negated one also sends NaN to 0.
    const float g = (depth - lo) * (255.0f / (hi - lo));
    if (!(g > 0.0f)) return 0;
    if (g >= 255.0f) return 255;
    return static_cast<unsigned char>(g);
}

// An 8-byte texel in the file's order: swapped for the other byte order.
void swapDepthTexel(unsigned char* t) {
    swap4(t);
    swap2(t + 4);
    swap2(t + 6);
}

// Two 4-byte values, unlike the depth texel; using one swap for the other would exchange the two
// halves of the last four bytes.
void swapBumpTexel(unsigned char* t) {
    swap4(t);
    swap4(t + 4);
}

float depthOf(const unsigned char* t, bool swapped) {
    unsigned char c[4] = {t[0], t[1], t[2], t[3]};
    if (swapped) swap4(c);
    float v = 0.0f;
    std::memcpy(&v, c, sizeof v);
    return v;
}

// --- run-length files ---

struct RunShape {
    int64_t width;
    int64_t height;
};

// A table without a second dimension counts as one row, matching the one-row index that
// ownOpenFile makes for it.
RunShape runShape(const Table* table) {
    return {table->resolution[0], table->lastDim >= 1 ? table->resolution[1] : 1};
}

// The next run record into the remainder; rows are indexed as their first run is met.
ZvStatus nextRun(OwnFormatState* s, const RunShape& shape) {
    // A loop and not a single read, because records of length 0 have to be passed over; callers
    // count on a remainder above 0 after success.
    while (s->runLeft == 0) {
        if (s->texelsPassed % shape.width == 0) {
            const int64_t row = s->texelsPassed / shape.width;
            // A row start is stored once and in order: rows indexed on an earlier pass fail this
            // test, and a position past the last row is kept out of the array.
            if (row == s->rowsIndexed && row < shape.height) {
                s->runRowStarts[row] = s->position;
                ++s->rowsIndexed;
            }
        }
        unsigned char r[6];
        ZvStatus status = readTableBytes(s->rowStream, r, 6);
        if (status != 0) {
            s->position = -1;
            s->texelsPassed = -1;
            return status;
        }
        s->position += 6;
        // The length is stored low byte first: bytes 0x2C and 0x01 give 44 + 256 = 300.
        const int32_t length = r[4] | (r[5] << 8);
        // Runs never cross a row end; one that does is a broken file.
        if (s->texelsPassed % shape.width + length > shape.width) {
            s->texelsPassed = -1;
            return tableStatus(BAD_FILE);
        }
        std::memcpy(s->runColour, r, 4);
        s->runLeft = length;
    }
    return 0;
}

// Takes whole or partial runs until n texels are passed. A run that reaches beyond the target
// keeps its rest in runLeft, so the next read starts inside it. Rows crossed on the way are
// indexed by nextRun.
ZvStatus skipRunTexels(OwnFormatState* s, const RunShape& shape, int64_t n) {
    while (n > 0) {
        ZvStatus status = nextRun(s, shape);
        if (status != 0) return status;
        const int64_t t = s->runLeft < n ? s->runLeft : n;
        s->runLeft -= static_cast<int32_t>(t);
        s->texelsPassed += static_cast<int32_t>(t);
        n -= t;
    }
    return 0;
}

// Brings the reader to texel (x, y): on from the last read, from the row's
// recorded start, or decoding forward from the last recorded row.
ZvStatus seekRunTexel(Table* table, OwnFormatState* s, const RowPos* p, int32_t count) {
    const RunShape shape = runShape(table);
    const int64_t x = p->x;
    const int64_t y = table->lastDim >= 1 ? p->y : 0;
    if (s->runRowStarts == nullptr || count < 0 || x < 0 || x >= shape.width || y < 0 ||
        y >= shape.height || x + y * shape.width + count > shape.width * shape.height)
        return tableStatus(INVALID_ARGUMENT);
    const int64_t target = x + y * shape.width;
    // Consecutive reads end here without a seek. The stream's direction is tested too, because
    // after writing texelsPassed may match while the stream cannot be read.
    if (s->texelsPassed == target && s->rowStream != nullptr && !s->streamWrites) return 0;
    // With width 100 and three rows indexed, a request for x 10 and y 7 has target 710 and starts
    // at row 2: texelsPassed becomes 200 and 510 texels are decoded and dropped, which also
    // indexes rows 3 to 7.
    const int64_t row = y < s->rowsIndexed ? y : s->rowsIndexed - 1;
    ZvStatus status = ownReach(s, s->runRowStarts[row], false);
    if (status != 0) return status;
    s->texelsPassed = static_cast<int32_t>(row * shape.width);
    // The rest of the old run belongs to another place in the file.
    s->runLeft = 0;
    return skipRunTexels(s, shape, target - s->texelsPassed);
}

// count texels of a run-length file, as runs cut to what is wanted; the rest
// of the last run is kept for the next read.
template <typename Each>
ZvStatus readRunTexels(Table* table, const RowPos* p, int32_t count, Each each) {
    OwnFormatState* s = stateOf(table);
    ZvStatus status = seekRunTexel(table, s, p, count);
    if (status != 0) return status;
    const RunShape shape = runShape(table);
    for (int32_t done = 0; done < count;) {
        // nextRun reads nothing while a remainder is left, so a run cut by the previous request is
        // used up first.
        status = nextRun(s, shape);
        if (status != 0) return status;
        const int32_t n = s->runLeft < count - done ? s->runLeft : count - done;
        each(s->runColour, n, done);
        s->runLeft -= n;
        s->texelsPassed += n;
        done += n;
    }
    return 0;
}

// Run records go out in file order only: each write starts where the last ended.
ZvStatus startRunWrite(Table* table, OwnFormatState* s, const RowPos* p, int64_t texels) {
    const RunShape shape = runShape(table);
    const int64_t x = p->x;
    const int64_t y = table->lastDim >= 1 ? p->y : 0;
    if (texels < 0 || x < 0 || x >= shape.width || y < 0 || y >= shape.height ||
        x + y * shape.width + texels > shape.width * shape.height)
        return tableStatus(INVALID_ARGUMENT);
    // For a table being made, texelsPassed counts the texels written so far. A record's place
    // depends on how the texels before it were grouped, so it cannot be computed from x and y.
    if (x + y * shape.width != s->texelsPassed) return tableStatus(SEQUENTIAL_WRITE_ONLY);
    return ownReach(s, s->position, true);
}

// The length must fit two bytes. Callers stop at the row end, and ownOpenFile limits the width of
// a new table to 32767. position and texelsPassed advance only after the write succeeds.
ZvStatus putRunRecord(OwnFormatState* s, const unsigned char* rgba, int32_t length) {
    unsigned char r[6] = {rgba[0],
                          rgba[1],
                          rgba[2],
                          rgba[3],
                          static_cast<unsigned char>(length),
                          static_cast<unsigned char>(length >> 8)};
    const ZvStatus status = writeTableBytes(s->rowStream, r, 6);
    if (status != 0) {
        s->position = -1;
        return status;
    }
    s->position += 6;
    s->texelsPassed += length;
    return 0;
}

// Texels of the caller's layout coded as runs that end at row ends.
ZvStatus writeRunTexels(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                        const unsigned char* texels, int32_t texelBytes) {
    OwnFormatState* s = stateOf(table);
    ZvStatus status = startRunWrite(table, s, p, count);
    if (status != 0) return status;
    const int64_t width = runShape(table).width;
    // Taken once, because putRunRecord advances s->texelsPassed while i grows as well; using the
    // field in the row test would count written texels twice.
    const int64_t start = s->texelsPassed;
    auto colour = [&](int32_t i, unsigned char* c) {
        const unsigned char* t = texels + int64_t{i} * texelBytes;
        c[0] = t[0];
        c[1] = t[1];
        c[2] = t[2];
        // Three-byte input has no alpha and is made opaque, so alpha does not split a run there.
        c[3] = texelBytes == 4 ? t[3] : 255;
    };
    for (int32_t i = 0; i < count;) {
        unsigned char c[4];
        colour(i, c);
        int32_t n = 1;
        unsigned char next[4];
        // With width 4 and start 2, six equal texels become runs of 2 and 4: at n = 2 the sum 2 +
        // 0 + 2 is a multiple of 4, so the first run stops at the row end.
        while (i + n < count && (start + i + n) % width != 0) {
            colour(i + n, next);
            if (std::memcmp(c, next, 4) != 0) break;
            ++n;
        }
        status = putRunRecord(s, c, n);
        if (status != 0) return status;
        *taken += n;
        i += n;
    }
    return 0;
}

// --- readers by data type ---

template <int32_t Out>
ZvStatus readColour(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                    void* buffer) {
    *delivered = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    auto* out = static_cast<unsigned char*>(buffer);
    const int32_t code = s->typeCode;
    ZvStatus status = 0;
    // Only the first Out bytes of each texel are copied, so with Out 3 the file's alpha is
    // dropped.
    if (isFourByteType(code)) {
        status = readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(out + int64_t{at + i} * Out, t + 4 * i, Out);
        });
    } else if (code == 11) {
        status = readRunTexels(table, p, count, [&](const unsigned char* c, int32_t n, int32_t at) {
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(out + int64_t{at + i} * Out, c, Out);
        });
    } else if (code == 24) {
        status = readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
            // A one-byte texel fills every channel, alpha included, unlike depth texels, which
            // come out opaque.
            for (int32_t i = 0; i < n; ++i)
                std::memset(out + int64_t{at + i} * Out, t[i], Out);
        });
    } else if (code == 30) {
        const bool swapped = (table->flags & TBL_SWAPPED) != 0;
        status = readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
            for (int32_t i = 0; i < n; ++i) {
                const unsigned char g = depthGrey(s->depth, depthOf(t + 8 * i, swapped));
                unsigned char* o = out + int64_t{at + i} * Out;
                o[0] = o[1] = o[2] = g;
                if (Out == 4) o[3] = 255;
            }
        });
    } else if (code == 29) {
        return tableStatus(NOT_SUPPORTED);
    } else {
        return tableStatus(BAD_FILE);
    }
    // Unlike a write, a read that fails part way reports 0, though the buffer may already hold
    // earlier pieces.
    if (status == 0) *delivered = count;
    return status;
}

// Appends a run, merging it with the last one when the colour goes on.
void appendRun(SBRun* runs, int32_t* made, const unsigned char* c, int32_t n, bool mayMerge) {
    if (mayMerge && *made > 0) {
        SBRun& last = runs[*made - 1];
        // count is 16 bits wide, so a run that would pass 32767 texels starts a new entry instead.
        if (last.r == c[0] && last.g == c[1] && last.b == c[2] && last.a == c[3] &&
            last.count + n <= INT16_MAX) {
            last.count = static_cast<int16_t>(last.count + n);
            return;
        }
    }
    runs[*made] = SBRun{static_cast<int16_t>(n), c[0], c[1], c[2], c[3]};
    ++*made;
}

} // namespace

ZvStatus ownReadRGBA(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                     void* buffer) {
    return readColour<4>(table, p, count, delivered, buffer);
}

ZvStatus ownReadRGB(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                    void* buffer) {
    return readColour<3>(table, p, count, delivered, buffer);
}

// Runs of equal texels that end at row ends; run files give their runs cut to the request.
ZvStatus ownReadRuns(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                     void* buffer) {
    *delivered = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    auto* runs = static_cast<SBRun*>(buffer);
    // The buffer needs room for as many runs as texels asked for, since neighbours may all differ.
    int32_t made = 0;
    const int32_t code = s->typeCode;
    const int64_t x0 = p->x;
    ZvStatus status = 0;
    if (code == 11) {
        // The file's runs are passed on unmerged, so their row ends stay visible. The result
        // counts runs, not texels, and is set even when the read fails part way.
        status = readRunTexels(table, p, count, [&](const unsigned char* c, int32_t n, int32_t) {
            appendRun(runs, &made, c, n, false);
        });
        *delivered = made;
        return status;
    }
    if (code == 29) return tableStatus(NOT_SUPPORTED);
    if (!isFourByteType(code) && code != 24 && code != 30) return tableStatus(BAD_FILE);
    Span span{};
    status = spanOf(table, s, &span);
    if (status != 0) return status;
    const bool swapped = (table->flags & TBL_SWAPPED) != 0;
    status = readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
        for (int32_t i = 0; i < n; ++i) {
            unsigned char c[4];
            if (code == 24) {
                c[0] = c[1] = c[2] = c[3] = t[i];
            } else if (code == 30) {
                const float d = depthOf(t + 8 * i, swapped);
                // A depth of exactly 0 becomes red here, where readColour gives it a grey from
                // depthGrey.
                if (d == 0.0f) {
                    c[0] = 255;
                    c[1] = c[2] = 0;
                } else {
                    c[0] = c[1] = c[2] = depthGrey(s->depth, d);
                }
                c[3] = 255;
            } else {
                std::memcpy(c, t + 4 * i, 4);
            }
            // A run ends where a row ends.
            const bool rowStart = (x0 + at + i) % span.width == 0;
            appendRun(runs, &made, c, 1, !rowStart);
        }
    });
    *delivered = made;
    return status;
}

ZvStatus ownReadBytes(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                      void* buffer) {
    *delivered = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    // Other known codes answer NOT_SUPPORTED and unknown ones BAD_FILE.
    if (s->typeCode != 24)
        return tableStatus(ownTexelBytes(s->typeCode) == 0 ? BAD_FILE : NOT_SUPPORTED);
    auto* out = static_cast<unsigned char*>(buffer);
    const ZvStatus status =
        readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
            std::memcpy(out + at, t, static_cast<size_t>(n));
        });
    if (status == 0) *delivered = count;
    return status;
}

// Eight-byte texels: copied, and swapped when the file is in the other order.
template <int32_t Code>
ZvStatus readEight(Table* table, const RowPos* p, int32_t count, int32_t* delivered, void* buffer) {
    *delivered = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    if (s->typeCode != Code)
        return tableStatus(ownTexelBytes(s->typeCode) == 0 ? BAD_FILE : NOT_SUPPORTED);
    const bool swapped = (table->flags & TBL_SWAPPED) != 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const ZvStatus status =
        readTexels(table, p, count, [&](const unsigned char* t, int32_t n, int32_t at) {
            unsigned char* o = out + int64_t{at} * 8;
            std::memcpy(o, t, static_cast<size_t>(n) * 8);
            // The swap runs on the caller's copy, texel by texel; Code is fixed at compile time
            // and picks the field widths.
            if (swapped)
                for (int32_t i = 0; i < n; ++i)
                    Code == 30 ? swapDepthTexel(o + 8 * i) : swapBumpTexel(o + 8 * i);
        });
    if (status == 0) *delivered = count;
    return status;
}

ZvStatus ownReadBump(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                     void* buffer) {
    return readEight<29>(table, p, count, delivered, buffer);
}

ZvStatus ownReadDepth(Table* table, const RowPos* p, int32_t count, int32_t* delivered,
                      void* buffer) {
    return readEight<30>(table, p, count, delivered, buffer);
}

// --- writers by data type ---

namespace {

// Reads accept one-byte and depth files as grey, but writes refuse them; only run files and
// four-byte types take colour. taken counts texels already written and can be above 0 when the
// call fails.
template <int32_t In>
ZvStatus writeColour(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                     const void* buffer) {
    *taken = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    const auto* in = static_cast<const unsigned char*>(buffer);
    const int32_t code = s->typeCode;
    if (code == 11) return writeRunTexels(table, p, count, taken, in, In);
    if (code == 24 || code == 29 || code == 30) return tableStatus(NOT_SUPPORTED);
    if (!isFourByteType(code)) return tableStatus(BAD_FILE);
    return writeTexels(table, p, count, taken, [&](unsigned char* t, int32_t n, int32_t at) {
        for (int32_t i = 0; i < n; ++i) {
            const unsigned char* c = in + int64_t{at + i} * In;
            t[4 * i] = c[0];
            t[4 * i + 1] = c[1];
            t[4 * i + 2] = c[2];
            t[4 * i + 3] = In == 4 ? c[3] : 255;
        }
    });
}

// The reverse of readEight: the swap happens in the piece, so the caller's buffer is not changed.
template <int32_t Code>
ZvStatus writeEight(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                    const void* buffer) {
    *taken = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    if (s->typeCode != Code)
        return tableStatus(ownTexelBytes(s->typeCode) == 0 ? BAD_FILE : NOT_SUPPORTED);
    const bool swapped = (table->flags & TBL_SWAPPED) != 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    return writeTexels(table, p, count, taken, [&](unsigned char* t, int32_t n, int32_t at) {
        std::memcpy(t, in + int64_t{at} * 8, static_cast<size_t>(n) * 8);
        if (swapped)
            for (int32_t i = 0; i < n; ++i)
                Code == 30 ? swapDepthTexel(t + 8 * i) : swapBumpTexel(t + 8 * i);
    });
}

} // namespace

ZvStatus ownWriteRGBA(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                      const void* buffer) {
    return writeColour<4>(table, p, count, taken, buffer);
}

ZvStatus ownWriteRGB(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                     const void* buffer) {
    return writeColour<3>(table, p, count, taken, buffer);
}

// Input runs: expanded into texels, or one record each in a run file (a run
// that would pass a row end is split there, so the file keeps its rows).
ZvStatus ownWriteRuns(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                      const void* buffer) {
    *taken = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    const auto* runs = static_cast<const SBRun*>(buffer);
    const int32_t code = s->typeCode;
    if (code == 24 || code == 29 || code == 30) return tableStatus(NOT_SUPPORTED);
    if (code != 11 && !isFourByteType(code)) return tableStatus(BAD_FILE);
    int64_t texels = 0;
    // count is a number of runs here, while taken is reported in texels. The lengths are added up
    // first so that the whole request is checked before anything is written. Runs of zero or
    // negative length add nothing and are passed over below too.
    for (int32_t k = 0; k < count; ++k)
        texels += runs[k].count > 0 ? runs[k].count : 0;
    if (texels > INT32_MAX) return tableStatus(INVALID_ARGUMENT);
    if (code == 11) {
        ZvStatus status = startRunWrite(table, s, p, texels);
        if (status != 0) return status;
        const int64_t width = runShape(table).width;
        for (int32_t k = 0; k < count; ++k) {
            const unsigned char c[4] = {runs[k].r, runs[k].g, runs[k].b, runs[k].a};
            int64_t left = runs[k].count;
            while (left > 0) {
                // With width 10 and 7 texels of the row written, a run of 8 has room for 3 and
                // goes out as records of 3 and 5. putRunRecord moves texelsPassed, so room is 10
                // on the second round.
                const int64_t room = width - s->texelsPassed % width;
                const int32_t n = static_cast<int32_t>(left < room ? left : room);
                status = putRunRecord(s, c, n);
                if (status != 0) return status;
                *taken += n;
                left -= n;
            }
        }
        return 0;
    }
    // These live outside the lambda so that a run cut by the end of a piece continues in the next
    // one.
    int32_t k = 0;
    int32_t usedOfRun = 0;
    return writeTexels(table, p, static_cast<int32_t>(texels), taken,
                       [&](unsigned char* t, int32_t n, int32_t) {
                           for (int32_t i = 0; i < n; ++i) {
                               // Steps over used-up and empty runs. k stays in range because
                               // exactly as many texels are requested as the positive counts add
                               // up to.
                               while (usedOfRun >= runs[k].count) {
                                   ++k;
                                   usedOfRun = 0;
                               }
                               t[4 * i] = runs[k].r;
                               t[4 * i + 1] = runs[k].g;
                               t[4 * i + 2] = runs[k].b;
                               t[4 * i + 3] = runs[k].a;
                               ++usedOfRun;
                           }
                       });
}

// Single bytes have no order to swap, so the copy is the same for both byte orders.
ZvStatus ownWriteBytes(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                       const void* buffer) {
    *taken = 0;
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    if (s->typeCode != 24)
        return tableStatus(ownTexelBytes(s->typeCode) == 0 ? BAD_FILE : NOT_SUPPORTED);
    const auto* in = static_cast<const unsigned char*>(buffer);
    return writeTexels(table, p, count, taken, [&](unsigned char* t, int32_t n, int32_t at) {
        std::memcpy(t, in + at, static_cast<size_t>(n));
    });
}

ZvStatus ownWriteBump(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                      const void* buffer) {
    return writeEight<29>(table, p, count, taken, buffer);
}

ZvStatus ownWriteDepth(Table* table, const RowPos* p, int32_t count, int32_t* taken,
                       const void* buffer) {
    return writeEight<30>(table, p, count, taken, buffer);
}
