// BMP files: install, open, header and close. The format only reads.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/BmpFormat.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableText.h"

namespace {

// Connects BMP files to the table interface: installing picks a row reader from the table's data
// type and registers the callbacks. Opening attaches a zeroed BmpState to table->formatState, and
// the other callbacks fetch it from there. bmpReadHeader needs the stream made by bmpOpen; it
// checks the header, loads the palette, publishes the resolution and allocates the row buffers
// sized from it. An open or header read that fails leaves its partial state attached, so bmpClose
// is the one place that releases it.
BmpState* stateOf(const Table* table) {
    return table == nullptr ? nullptr : static_cast<BmpState*>(table->formatState);
}

// The first "pixeldepth=" or "compressed=" token shapes the header a writer
// would make.
void scanWriteOptions(Table* table, BmpState* state, const char* options) {
    // This depth stays when there are no options, or when the value given is not 1, 4 or 8,
    // including the 0 that atoi makes of plain text.
    state->writeDepth = 24;
    if (options == nullptr) return;
    for (const char* at = options; *at != '\0';) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (std::strncmp(at, "pixeldepth=", 11) == 0) {
            const int v = std::atoi(at + 11);
            if (v == 1 || v == 4 || v == 8) state->writeDepth = v;
            return;
        }
        if (std::strncmp(at, "compressed=", 11) == 0) {
            state->writeCompressed = std::atoi(at + 11);
            if (state->writeCompressed != 0 && (state->writeDepth == 4 || state->writeDepth == 8))
                table->flags |= TBL_RUNS | TBL_SEQ_READ | TBL_SEQ_WRITE;
            return;
        }
        // Skipping to the next blank means names match at the start of a token: "xpixeldepth=8" is
        // passed over.
        while (*at != '\0' && *at != ' ' && *at != '\t')
            ++at;
    }
}

} // namespace

// Rounds up to whole 4-byte units. For width 10: 1 bit gives 41 / 32 * 4 = 4, 4 bits 17 / 8 * 4 =
// 8, 8 bits 13 / 4 * 4 = 12, and 24 bits 33 / 4 * 4 = 32. Any other depth is computed as 24 bits,
// so callers check the depth first.
int64_t bmpStride(int32_t bitCount, int64_t width) {
    switch (bitCount) {
    case 1:
        return (width + 31) / 32 * 4;
    case 4:
        return (width + 7) / 8 * 4;
    case 8:
        return (width + 3) / 4 * 4;
    default:
        return (width * 3 + 3) / 4 * 4;
    }
}

// table->dataType must be set beforehand, since it selects between plain rows and runs. An
// unsupported type returns before anything is registered.
ZvStatus installBMPFormat(Table* table) {
    ReadRowsProc reader = nullptr;
    if (table->dataType == TD_RGBA8 || table->dataType == TD_RGB8)
        reader = bmpReadRows;
    else if (table->dataType == TD_SBRUN)
        reader = bmpReadRuns;
    else
        return tableStatus(NOT_SUPPORTED);
    return registerTableFormat(table, reader, bmpWriteRows, nullptr, bmpOpen, bmpReadHeader,
                               bmpWriteHeader, bmpClose);
}

ZvStatus bmpOpen(Table* table, const char* searchPath, const char* fileName, int32_t /*mode*/,
                 const char* options) {
    table->flags |= TBL_BOTTOM_UP;
    auto* state = static_cast<BmpState*>(allocBytes(sizeof(BmpState)));
    if (state == nullptr) return tableStatus(NO_MEMORY);
    std::memset(state, 0, sizeof(BmpState));
    // The memset leaves 0, which is a valid descriptor number; -1 marks that no file is open yet.
    state->fd = -1;
    // Attached before the steps that can fail, so that bmpClose can find and free whatever was set
    // up.
    table->formatState = state;
    // The state keeps its own copy because the caller may free its text after the open, as
    // openNewFile does.
    if (options != nullptr && (state->options = copyTableText(options)) == nullptr)
        return tableStatus(NO_MEMORY);
    scanWriteOptions(table, state, options);
    if (fileName == nullptr) return tableStatus(OPEN_ERROR);
    if (openTableFile(fileName, TBL_MODE_READ, searchPath, &state->fd) != 0)
        return tableStatus(OPEN_ERROR);
    state->stream = openTableStream(state->fd, false);
    return state->stream == nullptr ? tableStatus(NO_MEMORY) : 0;
}

// The header is checked before any size in it is used: positive sizes, a
// depth and compression this reader knows, and a palette that fits a file.
ZvStatus bmpReadHeader(Table* table) {
    BmpState* s = stateOf(table);
    if (s == nullptr || s->stream == nullptr) return tableStatus(INFO_MISSING);
    // Rewinding makes the result independent of where the stream stood before.
    ZvStatus status = seekTableStream(s->stream, 0);
    if (status != 0) return status;
    unsigned char h[BMP_HEADER_SIZE];
    status = readTableBytes(s->stream, h, BMP_HEADER_SIZE);
    if (status != 0) return status;
    if (h[0] != 'B' || h[1] != 'M') return tableStatus(BAD_FILE);
    s->fileSize = getLE32(h + 2);
    s->bitsOffset = getLE32(h + 10);
    s->infoSize = static_cast<int32_t>(getLE32(h + 14));
    s->width = static_cast<int32_t>(getLE32(h + 18));
    // The cast to signed turns a stored 0xFFFFFFFF into -1, so images with a negative height are
    // refused by the range check below.
    s->height = static_cast<int32_t>(getLE32(h + 22));
    s->bitCount = getLE16(h + 28);
    s->compression = static_cast<int32_t>(getLE32(h + 30));
    // The upper limits keep later sizes small: the largest width, 0x1000000, needs 67108864 bytes
    // for a row of 4-byte texels.
    if (s->infoSize < 40 || s->infoSize > 0x10000 || s->width < 1 || s->height < 1 ||
        s->width > 0x1000000 || s->height > 0x1000000)
        return tableStatus(BAD_FILE);
    const int32_t b = s->bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 24) return tableStatus(BAD_FILE);
    // Compression 1 is run-length data of 8-bit indexes and 2 that of 4-bit indexes, so each is
    // accepted with its own depth alone.
    if (!(s->compression == 0 || (s->compression == 1 && b == 8) ||
          (s->compression == 2 && b == 4)))
        return tableStatus(BAD_FILE);
    s->stride = bmpStride(b, s->width);
    if (b != 24) {
        // A depth of 4 gives 16 entries, or 64 bytes; the largest, 8, gives 256 entries and
        // exactly fills the 1024-byte palette.
        s->paletteEntries = 1 << b;
        // The palette follows the 14-byte file header and an info header of variable length: with
        // infoSize 40 it starts at byte 54.
        status = seekTableStream(s->stream, 14 + static_cast<int64_t>(s->infoSize));
        if (status != 0) return status;
        status = readTableBytes(s->stream, s->palette, s->paletteEntries * 4);
        if (status != 0) return status;
    }
    table->resolution[0] = table->aspect[0] = s->width;
    table->resolution[1] = table->aspect[1] = s->height;
    // Run-length rows have no fixed file position, so the table is marked for sequential access.
    if (s->compression != 0) table->flags |= TBL_RUNS | TBL_SEQ_READ | TBL_SEQ_WRITE;
    table->flags |= TBL_NO_ALPHA;
    s->rowBytes = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(s->stride)));
    s->runTexels = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(s->width) * 4));
    s->indexes = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(s->width)));
    if (s->rowBytes == nullptr || s->runTexels == nullptr || s->indexes == nullptr)
        return tableStatus(NO_MEMORY);
    s->pixelsDecoded = 0;
    return 0;
}

ZvStatus bmpWriteHeader(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

// Reports zero rows taken along with the error, so a caller that reads the count doesn't see a
// stale value.
ZvStatus bmpWriteRows(Table* /*table*/, const RowPos* /*position*/, int32_t /*count*/,
                      int32_t* taken, const void* /*buffer*/) {
    if (taken != nullptr) *taken = 0;
    return tableStatus(NOT_SUPPORTED);
}

// Works on a partly opened state, and a second call finds formatState null and returns 0. The
// stream is released before the descriptor it was opened on.
ZvStatus bmpClose(Table* table) {
    BmpState* s = stateOf(table);
    if (s == nullptr) return 0;
    freeStream(s->stream);
    if (s->fd > 0) ::close(s->fd);
    freeBytes(s->options);
    freeBytes(s->rowBytes);
    freeBytes(s->runTexels);
    freeBytes(s->indexes);
    freeBytes(s);
    table->formatState = nullptr;
    return 0;
}
