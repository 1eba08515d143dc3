// PIX files: headerless rows of R, G, B, A texels, top row first, whose size
// comes from the option text. Read and written.
#include <unistd.h>

#include <cstring>

#include "renderer/system/FdIo.h"
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableText.h"

namespace {

// Moves texels between a table and a headerless PIX file, where texel (x, y) sits at byte (x + y *
// width) * 4. pixOpen attaches this state to the table, and the read and write functions fetch it
// through stateOf, let reach check the span and seek, then move bytes with transfer. Those two
// keep position equal to the descriptor's real offset, so consecutive spans need no seek. The row
// buffer converts between the file's four-byte texels and the caller's RGB texels or runs.
// pixClose releases everything and detaches the state.
struct PixState {
    char* fileName;
    char* searchPath;
    char* options;
    int32_t fd;
    int32_t mode;
    int64_t position;   // -1 once lost
    unsigned char* row; // width x 4 bytes, made on first use
};

// A null result means the table is null or has no open PIX state; the read, write and check
// functions turn it into INFO_MISSING, while pixClose accepts it as already closed.
PixState* stateOf(const Table* table) {
    return table == nullptr ? nullptr : static_cast<PixState*>(table->formatState);
}

// All n bytes in or out; nothing to move is a success.
bool fullIo(int fd, unsigned char* data, int64_t n, bool writing) {
    // A negative n also ends here, before the cast to size_t could turn it into a huge length.
    if (n <= 0) return true;
    const auto bytes = static_cast<size_t>(n);
    return writing ? fdWriteAll(fd, data, bytes) : fdReadAll(fd, data, bytes);
}

// The transfer's checks and positioning: the span lies inside the image and
// the file is at its first texel.
ZvStatus reach(Table* table, PixState* s, const RowPos* position, int32_t count) {
    // Widened to 64 bits so that y * w and w * h cannot overflow in the range test below.
    const int64_t w = table->resolution[0];
    const int64_t h = table->resolution[1];
    const int64_t x = position->x;
    const int64_t y = position->y;
    // A span may run over row ends but not past the last texel. In a 4 x 3 image, x = 3, y = 1
    // starts at texel 7, so a count of 5 ends exactly at 12 and passes, while 6 is refused.
    if (count < 0 || x < 0 || x >= w || y < 0 || y >= h || x + y * w + count > w * h)
        return tableStatus(INVALID_ARGUMENT);
    // Made once and kept until pixClose. Its size rests on resolution[0], which the callers also
    // use as their piece size, so the width must not grow while the file is open.
    if (s->row == nullptr) {
        s->row = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(w) * 4));
        if (s->row == nullptr) return tableStatus(NO_MEMORY);
    }
    // The same example, x = 3, y = 1 at width 4, gives byte 28. A valid offset is never negative,
    // so a position of -1 cannot match and forces a seek.
    const int64_t offset = (x + y * w) * 4;
    if (offset != s->position) {
        if (::lseek(s->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            s->position = -1;
            return tableStatus(SEEK_ERROR);
        }
        s->position = offset;
    }
    return 0;
}

// Expects reach to have placed the descriptor first. After a failure the number of bytes moved is
// unknown, so the position is marked lost and the next reach seeks again.
ZvStatus transfer(PixState* s, unsigned char* data, int64_t n, bool writing) {
    if (!fullIo(s->fd, data, n, writing)) {
        s->position = -1;
        return tableStatus(writing ? WRITE_ERROR : READ_ERROR);
    }
    s->position += n;
    return 0;
}

// Texels in pieces of a row through the row buffer.
template <int32_t TexelBytes>
ZvStatus pixRead(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                 void* buffer) {
    *delivered = 0;
    PixState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = reach(table, s, position, count);
    if (status != 0) return status;
    auto* out = static_cast<unsigned char*>(buffer);
    // Four-byte texels already have the file's layout, so the whole span goes straight into the
    // caller's buffer without passing through the row buffer.
    if (TexelBytes == 4)
        return (status = transfer(s, out, int64_t{count} * 4, false)) == 0 ? (*delivered = count, 0)
                                                                           : status;
    const int32_t w = table->resolution[0];
    // Each piece holds at most one width of texels, the row buffer's capacity, and need not line
    // up with image rows. If a later piece fails, delivered stays 0 although earlier texels are
    // already in the buffer.
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < w ? count - done : w;
        status = transfer(s, s->row, int64_t{n} * 4, false);
        if (status != 0) return status;
        // Copying three of every four bytes drops alpha: file texel i at byte 4 * i lands at byte
        // 3 * (done + i) of the output.
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(out + int64_t{done + i} * 3, s->row + 4 * i, 3);
        done += n;
    }
    *delivered = count;
    return 0;
}

// Both texel sizes go through the row buffer, which leaves the caller's data untouched. As in
// pixRead, taken is set only when the whole span has succeeded.
template <int32_t TexelBytes>
ZvStatus pixWrite(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                  const void* buffer) {
    *taken = 0;
    PixState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = reach(table, s, position, count);
    if (status != 0) return status;
    const auto* in = static_cast<const unsigned char*>(buffer);
    const int32_t w = table->resolution[0];
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < w ? count - done : w;
        for (int32_t i = 0; i < n; ++i) {
            const unsigned char* t = in + int64_t{done + i} * TexelBytes;
            unsigned char* o = s->row + 4 * i;
            o[0] = t[0];
            o[1] = t[1];
            o[2] = t[2];
            // RGB input carries no alpha, so the file gets 255 for it.
            o[3] = TexelBytes == 4 ? t[3] : 255;
        }
        status = transfer(s, s->row, int64_t{n} * 4, true);
        if (status != 0) return status;
        done += n;
    }
    *taken = count;
    return 0;
}

// Runs of equal texels over the requested span, read a row at a time.
ZvStatus pixReadRuns(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer) {
    *delivered = 0;
    PixState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = reach(table, s, position, count);
    if (status != 0) return status;
    auto* runs = static_cast<SBRun*>(buffer);
    const int32_t w = table->resolution[0];
    int32_t made = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < w ? count - done : w;
        status = transfer(s, s->row, int64_t{n} * 4, false);
        if (status != 0) return status;
        int32_t runCount = 0;
        // The new runs are appended directly behind those already made, so before any joining the
        // buffer briefly holds one run more than it may end up with.
        rgba2sbrun(s->row, n, runs + made, &runCount);
        if (made > 0 && runCount > 0) {
            // A run may continue from the piece before.
            SBRun& last = runs[made - 1];
            const SBRun& next = runs[made];
            // With equal colours, a run of 3 ending one piece and a run of 2 starting the next
            // become one run of 5. Sums above INT16_MAX stay as two runs because count is 16 bits
            // wide.
            if (last.r == next.r && last.g == next.g && last.b == next.b && last.a == next.a &&
                int32_t{last.count} + next.count <= INT16_MAX) {
                last.count = static_cast<int16_t>(last.count + next.count);
                // Closes the gap left by the absorbed run; when it was the piece's only run, this
                // moves zero bytes.
                std::memmove(runs + made, runs + made + 1,
                             static_cast<size_t>(runCount - 1) * sizeof(SBRun));
                --runCount;
            }
        }
        made += runCount;
        done += n;
    }
    *delivered = made;
    return 0;
}

// Runs expanded into row-sized chunks; a run may pass a row end.
ZvStatus pixWriteRuns(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer) {
    *taken = 0;
    PixState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    const auto* runs = static_cast<const SBRun*>(buffer);
    // Here count is a number of runs, while reach needs texels, so the lengths are added first.
    // Runs with zero or negative length add nothing, matching the loop below, which skips them.
    // The 64-bit sum is tested before it is narrowed.
    int64_t texels = 0;
    for (int32_t k = 0; k < count; ++k)
        texels += runs[k].count > 0 ? runs[k].count : 0;
    if (texels > INT32_MAX) return tableStatus(INVALID_ARGUMENT);
    ZvStatus status = reach(table, s, position, static_cast<int32_t>(texels));
    if (status != 0) return status;
    const int32_t w = table->resolution[0];
    int32_t filled = 0;
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t i = 0; i < runs[k].count; ++i) {
            unsigned char* o = s->row + 4 * filled;
            o[0] = runs[k].r;
            o[1] = runs[k].g;
            o[2] = runs[k].b;
            o[3] = runs[k].a;
            // Flushes whenever the buffer is full. At width 4, runs of 3 and 6 write 4, then 4,
            // and leave 1 for the final flush. taken counts texels, not runs, and grows after each
            // successful write, so it tells how far a failed call got.
            if (++filled == w) {
                status = transfer(s, s->row, int64_t{filled} * 4, true);
                if (status != 0) return status;
                *taken += filled;
                filled = 0;
            }
        }
    }
    if (filled > 0) {
        status = transfer(s, s->row, int64_t{filled} * 4, true);
        if (status != 0) return status;
        *taken += filled;
    }
    return 0;
}

// Without a header there is nothing to read or write, so this only confirms that the state exists
// and the size is positive. It serves two of the slots filled at install.
ZvStatus pixCheck(Table* table) {
    const PixState* s = stateOf(table);
    if (s == nullptr || table->resolution[0] < 1 || table->resolution[1] < 1)
        return tableStatus(INFO_MISSING);
    return 0;
}

ZvStatus pixOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options) {
    auto* s = static_cast<PixState*>(allocBytes(sizeof(PixState)));
    if (s == nullptr) return tableStatus(NO_MEMORY);
    // The null row pointer left by this fill is what tells reach to allocate the buffer.
    std::memset(s, 0, sizeof(PixState));
    s->fd = -1;
    // Attached before the steps that can fail, so pixClose can find and release a partly built
    // state.
    table->formatState = s;
    if (fileName == nullptr) return tableStatus(INFO_MISSING);
    s->fileName = copyTableText(fileName);
    if (s->fileName == nullptr) return tableStatus(NO_MEMORY);
    if (searchPath != nullptr && (s->searchPath = copyTableText(searchPath)) == nullptr)
        return tableStatus(NO_MEMORY);
    // Parsing works on copies that start from the table's own values, so the table keeps its size
    // and aspect if the options are rejected.
    int32_t resolution[2] = {table->resolution[0], table->resolution[1]};
    int32_t aspect[2] = {table->aspect[0], table->aspect[1]};
    if (options != nullptr) {
        const ParamDesc desc[] = {{"resolution", resolution, PT_INT2, 1},
                                  {"aspect", aspect, PT_INT2, 1},
                                  {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(desc, options);
        if (status != 0) return status;
        if ((s->options = copyTableText(options)) == nullptr) return tableStatus(NO_MEMORY);
    }
    // The limit keeps the whole image's byte count within 32 bits: 32768 x 16384 is 536870912
    // texels, one more than INT32_MAX / 4, and is refused.
    if (resolution[0] < 1 || resolution[1] < 1 ||
        int64_t{resolution[0]} * resolution[1] > INT32_MAX / 4)
        return tableStatus(INFO_MISSING);
    table->resolution[0] = resolution[0];
    table->resolution[1] = resolution[1];
    table->aspect[0] = aspect[0];
    table->aspect[1] = aspect[1];
    s->mode = mode | TBL_MODE_OPENED;
    const ZvStatus status = openTableFile(fileName, mode, searchPath, &s->fd);
    if (status != 0) return status;
    s->position = 0;
    return 0;
}

ZvStatus pixClose(Table* table) {
    PixState* s = stateOf(table);
    if (s == nullptr) return 0;
    if (s->fd > 0) ::close(s->fd);
    freeBytes(s->fileName);
    freeBytes(s->searchPath);
    freeBytes(s->options);
    freeBytes(s->row);
    freeBytes(s);
    // Clearing the pointer makes a second close return 0 without freeing again.
    table->formatState = nullptr;
    return 0;
}

} // namespace

// The table's dataType must be set beforehand, since it picks the read and write pair; open, check
// and close are shared. Other data types are refused without registering anything.
ZvStatus installPIXFormat(Table* table) {
    switch (table->dataType) {
    case TD_RGBA8:
        return registerTableFormat(table, pixRead<4>, pixWrite<4>, nullptr, pixOpen, pixCheck,
                                   pixCheck, pixClose);
    case TD_RGB8:
        return registerTableFormat(table, pixRead<3>, pixWrite<3>, nullptr, pixOpen, pixCheck,
                                   pixCheck, pixClose);
    case TD_SBRUN:
        return registerTableFormat(table, pixReadRuns, pixWriteRuns, nullptr, pixOpen, pixCheck,
                                   pixCheck, pixClose);
    default:
        return tableStatus(NOT_SUPPORTED);
    }
}
