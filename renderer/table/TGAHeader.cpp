// TGA files: install, open, header reading and writing, and close.
#include <unistd.h>

#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableText.h"
#include "renderer/table/TgaFormat.h"

namespace {

// Null stands for both a missing table and a table without TGA state, so callers need a single
// test.
TgaState* stateOf(const Table* table) {
    return table == nullptr ? nullptr : static_cast<TgaState*>(table->formatState);
}

// The written options: pixel depth, compression and the aspect.
ZvStatus parseTgaOptions(Table* table, TgaState* state, int32_t* compress) {
    // Without option text the caller's compress value, the depth and the aspect all stay as they
    // were.
    if (state->options == nullptr || state->options[0] == '\0') return 0;
    // Depth and aspect are parsed into locals that start at the current values and are copied back
    // only on success, so a failed parse changes neither. compress is the exception: the parser
    // writes straight through the caller's pointer.
    int8_t depth = static_cast<int8_t>(state->pixelDepth);
    int32_t aspect[2] = {table->aspect[0], table->aspect[1]};
    const ParamDesc desc[] = {{"pixeldepth", &depth, PT_INT8, 1},
                              {"compress", compress, PT_INT, 1},
                              {"aspect", aspect, PT_INT2, 1},
                              {nullptr, nullptr, 0, 0}};
    const ZvStatus status = parseOptions(desc, state->options);
    if (status != 0) return status;
    state->pixelDepth = static_cast<uint8_t>(depth);
    table->aspect[0] = aspect[0];
    table->aspect[1] = aspect[1];
    return 0;
}

// Serves for pixel depths and for colour-map entry sizes, both when reading and when making a
// file.
bool writableDepth(int32_t depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Rounds up to whole bytes: 15 bits give 22 / 8 = 2 bytes, 24 bits give 31 / 8 = 3.
int32_t bytesOfDepth(int32_t depth) {
    return (depth + 7) / 8;
}

// The row buffer of written file bytes: a row of pixels with room for the
// packet headers of a run-length row.
ZvStatus makeWriteBuffers(TgaState* state) {
    // Stream and buffer are made only when absent, so tgaWriteHeader can call this again after
    // tgaOpen without losing either.
    if (state->stream == nullptr) {
        state->stream = openTableStream(state->fd, true);
        if (state->stream == nullptr) return tableStatus(NO_MEMORY);
    }
    if (state->rowBytes == nullptr) {
        // The extra byte per pixel covers the worst case, a packet header before every pixel: 100
        // pixels of 4 bytes need 500 bytes.
        const int64_t bytes = static_cast<int64_t>(state->width) * (state->pixelBytes + 1);
        state->rowBytes = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(bytes)));
        if (state->rowBytes == nullptr) return tableStatus(NO_MEMORY);
    }
    return 0;
}

// A colour map whose 32-bit entries carry any alpha below 255.
bool mapHasAlpha(const TgaState* state) {
    // Only 32-bit entries have a fourth byte, which decodeEntry takes as alpha.
    if (state->mapEntrySize != 32) return false;
    for (int32_t i = 0; i + 3 < state->mapBytes; i += 4)
        if (state->colourMap[i + 3] != 255) return true;
    return false;
}

// The header's kind, depth and sizes are ones this reader can decode.
ZvStatus checkHeader(const TgaState* s) {
    // Types 1, 2 and 3 are mapped, true-colour and grey images; 9, 10 and 11 are the same three
    // with run-length packets.
    const int32_t t = s->imageType;
    if (t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11)
        return tableStatus(FORMAT_NOT_SUPPORTED);
    if (s->width < 1 || s->height < 1) return tableStatus(FORMAT_NOT_SUPPORTED);
    if (!writableDepth(s->pixelDepth)) return tableStatus(FORMAT_NOT_SUPPORTED);
    // The map fields matter only when pixels are indices. Other images may leave them zero, or
    // carry a map that decoding ignores.
    if (s->mapped) {
        if (s->mapType != 1 || s->mapLength < 1) return tableStatus(FORMAT_NOT_SUPPORTED);
        if (!writableDepth(s->mapEntrySize)) return tableStatus(FORMAT_NOT_SUPPORTED);
    }
    return 0;
}

} // namespace

// Bottom-up is the starting assumption, which tgaReadHeader withdraws for a file with its origin
// at the top. The data type selects only the writer; the reader serves all three types and
// converts to the caller's layout itself.
ZvStatus installTGAFormat(Table* table) {
    table->flags |= TBL_BOTTOM_UP;
    WriteRowsProc writer = nullptr;
    if (table->dataType == TD_RGBA8)
        writer = tgaWriteRGBA;
    else if (table->dataType == TD_RGB8)
        writer = tgaWriteRGB;
    else if (table->dataType == TD_SBRUN)
        writer = tgaWriteRuns;
    else
        return tableStatus(NOT_SUPPORTED);
    return registerTableFormat(table, tgaReadRows, writer, tgaFinish, tgaOpen, tgaReadHeader,
                               tgaWriteHeader, tgaClose);
}

// Sets up the TGA state and opens the file. A table that already has a width is taken as a file
// being made and gets its write buffers here; with width 0 the sizes are left for tgaReadHeader to
// fill in.
ZvStatus tgaOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options) {
    auto* state = static_cast<TgaState*>(allocBytes(sizeof(TgaState)));
    if (state == nullptr) return tableStatus(NO_MEMORY);
    std::memset(state, 0, sizeof(TgaState));
    // Zero would be a valid descriptor and a valid first cached row, so -1 marks "no file" and
    // "empty cache" instead.
    state->fd = -1;
    state->cacheFirst = -1;
    // Attached before anything else can fail, so tgaClose can find and release whatever an
    // incomplete open has made.
    table->formatState = state;
    if (fileName == nullptr) return tableStatus(INFO_MISSING);
    state->fileName = copyTableText(fileName);
    if (state->fileName == nullptr) return tableStatus(NO_MEMORY);
    if (searchPath != nullptr && (state->searchPath = copyTableText(searchPath)) == nullptr)
        return tableStatus(NO_MEMORY);
    if (options != nullptr && (state->options = copyTableText(options)) == nullptr)
        return tableStatus(NO_MEMORY);
    // The default depth must be set before the options are parsed, because parsing starts from it.
    // Parsing also precedes the open, so bad options fail before the file is touched.
    state->pixelDepth = 32;
    int32_t compress = 0;
    ZvStatus status = parseTgaOptions(table, state, &compress);
    if (status != 0) return status;
    state->mode = mode | TBL_MODE_OPENED;
    status = openTableFile(fileName, mode, searchPath, &state->fd);
    if (status != 0) return status;
    // The low four descriptor bits count alpha bits, 8 for 32-bit pixels. The top-origin bit 0x20
    // stays clear, which matches the bottom-up flag.
    state->descriptor = 8;
    state->runLength = compress != 0;
    state->imageType = state->runLength ? 10 : 2;
    if (state->runLength)
        table->flags |= TBL_RUNS | TBL_SEQ_WRITE;
    else
        table->flags &= ~(TBL_RUNS | TBL_SEQ_WRITE);
    state->width = table->resolution[0];
    // A one-dimensional table is stored as an image of a single row.
    state->height = table->lastDim >= 1 ? table->resolution[1] : 1;
    if (state->width > 0) {
        // A file being made: its size and depth must fit the header.
        if (state->width > 0xFFFF || state->height < 1 || state->height > 0xFFFF ||
            !writableDepth(state->pixelDepth))
            return tableStatus(FORMAT_NOT_SUPPORTED);
        state->pixelBytes = bytesOfDepth(state->pixelDepth);
        status = makeWriteBuffers(state);
        if (status != 0) return status;
        // Pixels start right after the space kept for the header, which tgaWriteHeader fills by
        // seeking back to offset 0. A new file has no id text or colour map, so nothing else lies
        // between.
        status = seekTableStream(state->stream, TGA_HEADER_SIZE);
        if (status != 0) return status;
        state->dataStart = TGA_HEADER_SIZE;
    }
    return 0;
}

// Reads the header, id text and colour map in file order, then sets the table's size and flags and
// prepares what tgaReadRows needs. Buffers made before a failure stay in the state for tgaClose.
ZvStatus tgaReadHeader(Table* table) {
    TgaState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    if (s->stream == nullptr && (s->stream = openTableStream(s->fd, false)) == nullptr)
        return tableStatus(NO_MEMORY);
    ZvStatus status = seekTableStream(s->stream, 0);
    if (status != 0) return status;
    unsigned char h[TGA_HEADER_SIZE];
    status = readTableBytes(s->stream, h, TGA_HEADER_SIZE);
    if (status != 0) return status;
    s->idLength = h[0];
    s->mapType = h[1];
    s->imageType = h[2];
    s->mapFirst = getLE16(h + 3);
    s->mapLength = getLE16(h + 5);
    s->mapEntrySize = h[7];
    s->width = getLE16(h + 12);
    s->height = getLE16(h + 14);
    s->pixelDepth = h[16];
    s->descriptor = h[17];
    s->mapped = s->imageType == 1 || s->imageType == 9;
    s->grey = s->imageType == 3 || s->imageType == 11;
    // Holds for any type from 9 up at this point; checkHeader below leaves only 9, 10 and 11.
    s->runLength = s->imageType >= 9;
    s->topOrigin = (s->descriptor & 0x20) != 0;
    // A file with its origin at the top keeps its rows top-down.
    if (s->topOrigin) table->flags &= ~TBL_BOTTOM_UP;
    // Must come before the allocations: it ensures width, height and depth are not zero, which the
    // buffer sizes and the cache arithmetic rely on.
    status = checkHeader(s);
    if (status != 0) return status;
    s->pixelBytes = bytesOfDepth(s->pixelDepth);

    setTableName(table, nullptr);
    if (s->idLength > 0) {
        // The id field has a length but no terminator in the file, hence one byte more for the
        // zero.
        s->idText = static_cast<char*>(allocBytes(static_cast<size_t>(s->idLength) + 1));
        if (s->idText == nullptr) return tableStatus(NO_MEMORY);
        status = readTableBytes(s->stream, s->idText, s->idLength);
        if (status != 0) return status;
        s->idText[s->idLength] = '\0';
        if (s->idText[0] != '\0') {
            status = setTableName(table, s->idText);
            if (status != 0) return status;
        }
    }
    // A map is read even when the pixels do not use it, since its size is needed to find the
    // pixels. 256 entries of 24 bits take 3 * 256 = 768 bytes.
    if (s->mapType != 0) {
        s->mapBytes = bytesOfDepth(s->mapEntrySize) * s->mapLength;
        if (s->mapBytes > 0) {
            s->colourMap =
                static_cast<unsigned char*>(allocBytes(static_cast<size_t>(s->mapBytes)));
            if (s->colourMap == nullptr) return tableStatus(NO_MEMORY);
            status = readTableBytes(s->stream, s->colourMap, s->mapBytes);
            if (status != 0) return status;
        }
    }
    // With an id of 10 bytes and a map of 768, pixels begin 778 bytes after the header.
    s->dataStart = TGA_HEADER_SIZE + s->idLength + s->mapBytes;

    // This replaces any aspect that tgaOpen took from the options; statsTable parses its options
    // again after opening for that reason.
    table->resolution[0] = table->aspect[0] = s->width;
    table->resolution[1] = table->aspect[1] = s->height;
    if (s->runLength)
        table->flags |= TBL_RUNS | TBL_SEQ_WRITE;
    else
        table->flags &= ~(TBL_RUNS | TBL_SEQ_WRITE);
    // True-colour pixels have alpha if they are 32 bits deep. For mapped images the pixel is only
    // an index, so the map's entries decide.
    bool alpha = s->pixelDepth == 32 && !s->mapped;
    if (s->mapped) alpha = mapHasAlpha(s);
    if (alpha)
        table->flags &= ~TBL_NO_ALPHA;
    else
        table->flags |= TBL_NO_ALPHA;

    // At least 1 because the height is, which fillCache needs when it takes a row number modulo
    // cacheRows.
    s->cacheRows = s->height < TGA_CACHE_ROWS ? s->height : TGA_CACHE_ROWS;
    // Cached texels are decoded RGBA, so a row takes 4 bytes per pixel whatever the file's depth.
    const int64_t cacheBytes = static_cast<int64_t>(s->cacheRows) * s->width * 4;
    s->cache = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(cacheBytes)));
    s->rowBytes = static_cast<unsigned char*>(
        allocBytes(static_cast<size_t>(s->width) * static_cast<size_t>(s->pixelBytes)));
    // One entry more than there are rows: after decoding the last row, decodePackedRow records
    // where the data ends at index height.
    s->rowIndex = static_cast<TgaRowStart*>(
        allocBytes((static_cast<size_t>(s->height) + 1) * sizeof(TgaRowStart)));
    if (s->cache == nullptr || s->rowBytes == nullptr || s->rowIndex == nullptr)
        return tableStatus(NO_MEMORY);
    // Clearing the first entry is enough. Its zero packetLeft makes nextPacketPixel start with a
    // packet header, and later entries are filled by decodePackedRow before rowsIndexed lets them
    // be used.
    std::memset(s->rowIndex, 0, sizeof(TgaRowStart));
    s->rowIndex[0].offset = s->dataStart;
    s->rowsIndexed = 1;
    s->cacheFirst = -1;
    return 0;
}

// Writes the header from the state at offset 0, followed by the id text and colour map if there
// are any, in the order tgaReadHeader expects.
ZvStatus tgaWriteHeader(Table* table) {
    TgaState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = makeWriteBuffers(s);
    if (status != 0) return status;
    status = seekTableStream(s->stream, 0);
    if (status != 0) return status;
    // Only gives the parser a place to write. The image type below follows the table's TBL_RUNS
    // flag, not this value.
    int32_t compress = s->runLength ? 1 : 0;
    status = parseTgaOptions(table, s, &compress);
    if (status != 0) return status;
    s->imageType = (table->flags & TBL_RUNS) != 0 ? 10 : 2;
    // Other depths store no 8-bit alpha, so the alpha bit count goes to zero while the origin bits
    // are kept.
    if (s->pixelDepth != 32) s->descriptor &= ~0x0F;
    // Starts all zero because bytes 8 to 11, the image origin, are not set below.
    unsigned char h[TGA_HEADER_SIZE] = {};
    h[0] = static_cast<unsigned char>(s->idLength);
    h[1] = static_cast<unsigned char>(s->mapType);
    h[2] = static_cast<unsigned char>(s->imageType);
    putLE16(h + 3, static_cast<uint32_t>(s->mapFirst));
    putLE16(h + 5, static_cast<uint32_t>(s->mapLength));
    h[7] = static_cast<unsigned char>(s->mapEntrySize);
    putLE16(h + 12, static_cast<uint32_t>(s->width));
    putLE16(h + 14, static_cast<uint32_t>(s->height));
    h[16] = static_cast<unsigned char>(s->pixelDepth);
    h[17] = static_cast<unsigned char>(s->descriptor);
    status = writeTableBytes(s->stream, h, TGA_HEADER_SIZE);
    if (status == 0 && s->idLength > 0 && s->idText != nullptr)
        status = writeTableBytes(s->stream, s->idText, s->idLength);
    if (status == 0 && s->mapBytes > 0 && s->colourMap != nullptr)
        status = writeTableBytes(s->stream, s->colourMap, s->mapBytes);
    if (status == 0) status = drainTableStream(s->stream);
    return status;
}

ZvStatus tgaFinish(Table* table) {
    TgaState* s = stateOf(table);
    if (s == nullptr) return 0;
    return drainTableStream(s->stream);
}

// Releases everything the state owns. A failed drain does not stop the clean-up; its status is
// returned at the end.
ZvStatus tgaClose(Table* table) {
    TgaState* s = stateOf(table);
    if (s == nullptr) return 0;
    freeBytes(s->fileName);
    ZvStatus status = 0;
    // Pending bytes must be drained while the descriptor is still open, so the stream goes before
    // the close.
    if (s->stream != nullptr) {
        status = drainTableStream(s->stream);
        freeStream(s->stream);
    }
    if (s->fd > 0) ::close(s->fd);
    freeBytes(s->searchPath);
    freeBytes(s->options);
    freeBytes(s->idText);
    freeBytes(s->colourMap);
    freeBytes(s->cache);
    freeBytes(s->rowIndex);
    freeBytes(s->rowBytes);
    freeBytes(s);
    // Makes a second close find no state and return 0 instead of freeing again.
    table->formatState = nullptr;
    return status;
}
