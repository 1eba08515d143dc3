// The renderer's own texture file: install, the file side of open and close,
// the header image and level directory in both byte orders.
#include "renderer/table/OwnFile.h"

#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/ByteOrder.h"
#include "renderer/table/TableFileIo.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableText.h"

namespace {

// Reads and writes a 1024-byte header and, for pyramids, the 132-byte level directory behind it.
// ownOpenFile opens the descriptor, ownReadHeader or ownWriteHeader then moves the header image,
// and the row procedures chosen in installOwnFormat carry the texels. Header and row code share
// one stream through ownReach, which relies on state->position, so code that moves the stream must
// update that field or set it to -1 after a failure. The header image is held low byte first;
// swapping happens just after a read or on a copy just before a write.
OwnFormatState* stateOf(const Table* table) {
    return table == nullptr ? nullptr : static_cast<OwnFormatState*>(table->formatState);
}

bool isPyramidType(int32_t code) {
    return code == 22 || code == 27 || code == 28 || code == 29;
}

float getFloat(const unsigned char* p) {
    const uint32_t bits = getLE32(p);
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void putFloat(unsigned char* p, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putLE32(p, bits);
}

// The stored options' "aspect" into the table.
ZvStatus parseAspect(Table* table, const OwnFormatState* state) {
    if (state->options == nullptr || state->options[0] == '\0') return 0;
    // Both values start from the table's own, so options without an aspect keep them, and a failed
    // parse returns before the table is touched.
    int32_t aspect[2] = {table->aspect[0], table->aspect[1]};
    const ParamDesc desc[] = {{"aspect", aspect, PT_INT2, 1}, {nullptr, nullptr, 0, 0}};
    const ZvStatus status = parseOptions(desc, state->options);
    if (status != 0) return status | TABLE_ERROR;
    table->aspect[0] = aspect[0];
    table->aspect[1] = aspect[1];
    return 0;
}

// The row index of a run-length file: the first row starts behind the header.
ZvStatus makeRunIndex(OwnFormatState* state, int32_t rows) {
    freeBytes(state->runRowStarts);
    state->runRowStarts =
        static_cast<int32_t*>(allocBytes(static_cast<size_t>(rows) * sizeof(int32_t)));
    if (state->runRowStarts == nullptr) return tableStatus(NO_MEMORY);
    // Only row 0 has a known place; nextRun adds the later rows as it meets them. Callers must
    // pass at least one row, or this store would be out of bounds.
    state->runRowStarts[0] = OWN_HEADER_SIZE;
    state->rowsIndexed = 1;
    // No texel position equals -1, so the first read cannot take the shortcut in seekRunTexel and
    // seeks from the index.
    state->texelsPassed = -1;
    state->runLeft = 0;
    return 0;
}

// The directory's fields byte-reversed in place: the counts, the bias, the
// total and each level's width, height and offset.
void swapOwnDirectory(unsigned char* d) {
    swap2(d);
    swap2(d + 2);
    swap4(d + 4);
    swap4(d + 8);
    // Each level takes 8 bytes from offset 12, so level 2 has its width at 28, its height at 30
    // and its offset at 32, and the last of 15 levels ends at 132.
    for (int k = 0; k < MIP_MAX_LEVELS; ++k) {
        swap2(d + 12 + 8 * k);
        swap2(d + 14 + 8 * k);
        swap4(d + 16 + 8 * k);
    }
}

} // namespace

// Code 11 answers 6, the size of one run record (four colour bytes and a two-byte length) and not
// of a texel, so it cannot be used to compute texel offsets. A result of 0 also serves callers as
// the test for an unknown code.
int32_t ownTexelBytes(int32_t code) {
    switch (code) {
    case 2:
    case 21:
    case 22:
    case 23:
    case 27:
    case 28:
        return 4;
    case 11:
        return 6;
    case 24:
        return 1;
    case 29:
    case 30:
        return 8;
    default:
        return 0;
    }
}

// Offsets are listed by field width because each field is reversed as a unit; bytes outside the
// lists, such as the name at 6, keep their order. Running it twice restores the header. A new
// multi-byte field has to be added here, or it is misread in files of the other order.
void swapOwnHeader(unsigned char* h) {
    static const int kFour[] = {0,   172, 184, 188, 772, 776, 780, 784, 788, 792,
                                796, 800, 804, 808, 812, 816, 820, 824, 828, 832};
    static const int kTwo[] = {4, 160, 162, 168, 176, 178, 180, 768, 836};
    for (const int at : kFour)
        swap4(h + at);
    for (const int at : kTwo)
        swap2(h + at);
}

// The result is built in a local MipInfo and copied out only after all checks pass, so a bad
// directory leaves the caller's one unchanged. Entries past the count are decoded but not checked.
// The caller's current level and bias are carried over because they are not taken from the file.
ZvStatus decodeOwnDirectory(const unsigned char* b, bool swapped, MipInfo* mip) {
    unsigned char d[OWN_DIRECTORY_SIZE];
    std::memcpy(d, b, sizeof d);
    if (swapped) swapOwnDirectory(d);
    const int16_t count = static_cast<int16_t>(getLE16(d));
    if (count < 1 || count > MIP_MAX_LEVELS) return tableStatus(BAD_FILE);
    MipInfo m{};
    m.levelCount = count;
    m.baseMinDim = static_cast<int16_t>(getLE16(d + 2));
    m.biasFixed = static_cast<int32_t>(getLE32(d + 4));
    m.totalBytes = static_cast<int32_t>(getLE32(d + 8));
    for (int k = 0; k < MIP_MAX_LEVELS; ++k) {
        m.levels[k].width = static_cast<int16_t>(getLE16(d + 12 + 8 * k));
        m.levels[k].height = static_cast<int16_t>(getLE16(d + 14 + 8 * k));
        m.levels[k].offset = static_cast<int32_t>(getLE32(d + 16 + 8 * k));
        if (k < count &&
            (m.levels[k].width < 1 || m.levels[k].height < 1 || m.levels[k].offset < 0))
            return tableStatus(BAD_FILE);
    }
    if (m.totalBytes < 0) return tableStatus(BAD_FILE);
    m.currentLevel = mip->currentLevel;
    m.bias = mip->bias;
    *mip = m;
    return 0;
}

// Builds the low-first form and swaps the finished bytes, so the field offsets follow a single
// layout. All MIP_MAX_LEVELS entries go out, used or not, which keeps the directory at its fixed
// 132 bytes.
void encodeOwnDirectory(const MipInfo* mip, bool swapped, unsigned char* d) {
    std::memset(d, 0, OWN_DIRECTORY_SIZE);
    putLE16(d, static_cast<uint16_t>(mip->levelCount));
    putLE16(d + 2, static_cast<uint16_t>(mip->baseMinDim));
    putLE32(d + 4, static_cast<uint32_t>(mip->biasFixed));
    putLE32(d + 8, static_cast<uint32_t>(mip->totalBytes));
    for (int k = 0; k < MIP_MAX_LEVELS; ++k) {
        putLE16(d + 12 + 8 * k, static_cast<uint16_t>(mip->levels[k].width));
        putLE16(d + 14 + 8 * k, static_cast<uint16_t>(mip->levels[k].height));
        putLE32(d + 16 + 8 * k, static_cast<uint32_t>(mip->levels[k].offset));
    }
    if (swapped) swapOwnDirectory(d);
}

// Expects a header already in low-first order; ownReadHeader calls it after any swap. The eight
// integers lie in a row from 788, so windowX is at 788, fullWidth at 796 and maxY at 816, right
// before viewSize at 820.
void decodeOwnDepth(const unsigned char* h, DepthInfo* depth) {
    depth->nearDistance = getFloat(h + 772);
    depth->farDistance = getFloat(h + 776);
    depth->smallestDepth = getFloat(h + 780);
    depth->largestDepth = getFloat(h + 784);
    int32_t* ints[8] = {&depth->windowX, &depth->windowY, &depth->fullWidth, &depth->fullHeight,
                        &depth->minX,    &depth->maxX,    &depth->minY,      &depth->maxY};
    for (int i = 0; i < 8; ++i)
        *ints[i] = static_cast<int32_t>(getLE32(h + 788 + 4 * i));
    depth->viewSize = getFloat(h + 820);
    for (int i = 0; i < 3; ++i)
        depth->eye[i] = getFloat(h + 824 + 4 * i);
}

void encodeOwnDepth(const DepthInfo* depth, unsigned char* h) {
    putFloat(h + 772, depth->nearDistance);
    putFloat(h + 776, depth->farDistance);
    putFloat(h + 780, depth->smallestDepth);
    putFloat(h + 784, depth->largestDepth);
    const int32_t ints[8] = {depth->windowX, depth->windowY, depth->fullWidth, depth->fullHeight,
                             depth->minX,    depth->maxX,    depth->minY,      depth->maxY};
    for (int i = 0; i < 8; ++i)
        putLE32(h + 788 + 4 * i, static_cast<uint32_t>(ints[i]));
    putFloat(h + 820, depth->viewSize);
    for (int i = 0; i < 3; ++i)
        putFloat(h + 824 + 4 * i, depth->eye[i]);
}

// Levels are packed without gaps: 4x4, 2x2 and 1x1 at 4 bytes start at 0, 64 and 80 and total 84,
// while at 3 bytes they start at 0, 48 and 60 and total 63. The sum runs in 64 bits and is tested
// after each level, so an offset past the 32-bit range is not stored. On false, totalBytes is
// unchanged though earlier offsets are already rewritten.
bool layOutOwnLevels(MipInfo* mip, int32_t texelBytes) {
    int64_t offset = 0;
    for (int32_t k = 0; k < mip->levelCount && k < MIP_MAX_LEVELS; ++k) {
        mip->levels[k].offset = static_cast<int32_t>(offset);
        offset += static_cast<int64_t>(mip->levels[k].width) * mip->levels[k].height * texelBytes;
        if (offset > INT32_MAX) return false;
    }
    mip->totalBytes = static_cast<int32_t>(offset);
    return true;
}

// Selection goes by the data type the caller wants, not by the file's type code, which is not
// known until the header is read. The chosen procedures compare the two themselves and refuse
// pairs they cannot convert.
ZvStatus installOwnFormat(Table* table) {
    ReadRowsProc reader = nullptr;
    WriteRowsProc writer = nullptr;
    switch (table->dataType) {
    case TD_RGBA8:
        reader = ownReadRGBA;
        writer = ownWriteRGBA;
        break;
    case TD_SBRUN:
        reader = ownReadRuns;
        writer = ownWriteRuns;
        break;
    case TD_BYTE:
        reader = ownReadBytes;
        writer = ownWriteBytes;
        break;
    case TD_BUMP:
        reader = ownReadBump;
        writer = ownWriteBump;
        break;
    case TD_DEPTH:
        reader = ownReadDepth;
        writer = ownWriteDepth;
        break;
    case TD_RGB8:
        reader = ownReadRGB;
        writer = ownWriteRGB;
        break;
    default:
        return tableStatus(NOT_SUPPORTED);
    }
    return registerTableFormat(table, reader, writer, ownFinish, ownOpen, ownReadHeader,
                               ownWriteHeader, ownClose);
}

// Header defaults, the file and, for a table being made, the stream at the texels.
ZvStatus ownOpenFile(Table* table, OwnFormatState* state, const char* searchPath,
                     const char* fileName, int32_t mode) {
    unsigned char* h = state->header;
    putLE32(h, OWN_MAGIC);
    putLE16(h + 4, 2);
    putLE16(h + 168, static_cast<uint16_t>(state->typeCode));
    putLE16(h + 162, static_cast<uint16_t>(table->resolution[0]));
    putLE16(h + 160, static_cast<uint16_t>(table->lastDim >= 1 ? table->resolution[1] : 0));
    // RGB8 texels take 3 bytes in the table and 4 in the file, so level offsets differ and a
    // second directory is kept for the file.
    if ((table->flags & TBL_MIPPED) != 0 && table->dataType == TD_RGB8 &&
        table->access != TABLE_IN_MEMORY) {
        state->fileDirectory = static_cast<MipInfo*>(allocBytes(sizeof(MipInfo)));
        if (state->fileDirectory == nullptr) return tableStatus(NO_MEMORY);
        std::memset(state->fileDirectory, 0, sizeof(MipInfo));
    }
    if (table->access == TABLE_IN_MEMORY) return 0;
    if (fileName == nullptr) return tableStatus(INFO_MISSING);
    if ((state->fileName = copyTableText(fileName)) == nullptr) return tableStatus(NO_MEMORY);
    if (searchPath != nullptr && (state->searchPath = copyTableText(searchPath)) == nullptr)
        return tableStatus(NO_MEMORY);
    state->mode = mode | TBL_MODE_OPENED;
    state->fd = -1;
    ZvStatus status = openTableFile(fileName, mode, searchPath, &state->fd);
    if (status != 0) return status;
    state->position = -1;
    // A width is set at this point only for a table being made; both sizes must fit the signed
    // 16-bit header fields.
    if (table->resolution[0] > 0) {
        if (ownTexelBytes(state->typeCode) == 0) return tableStatus(NOT_SUPPORTED);
        if (table->resolution[0] > INT16_MAX ||
            (table->lastDim >= 1 && (table->resolution[1] < 1 || table->resolution[1] > INT16_MAX)))
            return tableStatus(NO_MEMORY);
        if (state->typeCode == 11) {
            status = makeRunIndex(state, table->lastDim >= 1 ? table->resolution[1] : 1);
            if (status != 0) return status;
            // Zero replaces the -1 of makeRunIndex: startRunWrite accepts a write only at this
            // count, and the first one begins at texel 0.
            state->texelsPassed = 0;
        }
        status = ownReach(state, OWN_HEADER_SIZE, true);
        if (status != 0) return status;
    }
    return 0;
}

void ownCloseFile(OwnFormatState* state) {
    if (state->rowStream != nullptr) {
        if ((state->mode & TBL_MODE_CREATE) != 0 || state->streamWrites)
            drainTableStream(state->rowStream);
        freeStream(state->rowStream);
        state->rowStream = nullptr;
    }
    freeBytes(state->runRowStarts);
    // Cleared because ownClose hands the same pointer to freeBytes again.
    state->runRowStarts = nullptr;
}

// The order matters: byte order comes first, since every later field is read from the corrected
// image, then type and sizes, then flags, then the directory. Aspect options are parsed last so
// that they override the aspect set from the sizes. A failure part way leaves the table partly
// filled.
ZvStatus ownReadHeader(Table* table) {
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = ownReach(s, 0, false);
    if (status != 0) return status;
    status = readTableBytes(s->rowStream, s->header, OWN_HEADER_SIZE);
    s->position = status == 0 ? OWN_HEADER_SIZE : -1;
    if (status != 0) return tableStatus(READ_ERROR);
    unsigned char* h = s->header;
    if (getLE32(h) != static_cast<uint32_t>(OWN_MAGIC)) {
        // The reversed magic is tested on a copy, so the header is swapped only once the file is
        // known to be of this format.
        unsigned char m[4] = {h[0], h[1], h[2], h[3]};
        swap4(m);
        if (getLE32(m) != static_cast<uint32_t>(OWN_MAGIC)) return tableStatus(BAD_FILE);
        table->flags |= TBL_SWAPPED;
        swapOwnHeader(h);
    } else {
        table->flags &= ~TBL_SWAPPED;
    }
    // Sizes above 32767 come out negative here and are refused below.
    const int16_t type = static_cast<int16_t>(getLE16(h + 168));
    const int16_t width = static_cast<int16_t>(getLE16(h + 162));
    const int16_t height = static_cast<int16_t>(getLE16(h + 160));
    if (width < 0 || height < 0) return tableStatus(BAD_FILE);
    s->typeCode = type;
    switch (type) {
    case 11:
        if (height < 1) return tableStatus(BAD_FILE);
        status = makeRunIndex(s, height);
        if (status != 0) return status;
        [[fallthrough]];
    case 2:
    case 21:
    case 22:
    case 27:
    case 28:
    case 29:
    case 30:
        table->resolution[0] = table->aspect[0] = width;
        table->resolution[1] = table->aspect[1] = height;
        break;
    case 23:
    case 24:
        table->resolution[0] = table->aspect[0] = width;
        break;
    default:
        return tableStatus(NOT_SUPPORTED);
    }
    // The name is the text before the first NUL, at most 127 characters.
    char name[OWN_NAME_SIZE];
    std::memcpy(name, h + OWN_NAME_OFFSET, OWN_NAME_SIZE - 1);
    name[OWN_NAME_SIZE - 1] = '\0';
    status = setTableName(table, name[0] != '\0' ? name : nullptr);
    if (status != 0) return status;
    table->flags &= ~(TBL_NO_ALPHA | TBL_ALPHA_FROM_COLOR);
    if (getLE16(h + 768) != 0) table->flags |= TBL_NO_ALPHA;
    if (getLE16(h + 836) != 0) table->flags |= TBL_ALPHA_FROM_COLOR;
    if (type == 11)
        table->flags |= TBL_RUNS | TBL_SEQ_WRITE;
    else
        table->flags &= ~(TBL_RUNS | TBL_SEQ_WRITE);
    decodeOwnDepth(h, &s->depth);

    if (isPyramidType(type)) {
        // A pyramid table reads its directory; the table's own directory is
        // laid out again at its texel size.
        if ((table->flags & TBL_MIPPED) == 0 || table->formatExtra != &s->mip) {
            table->flags |= TBL_MIPPED;
            table->formatExtra = &s->mip;
        }
        unsigned char d[OWN_DIRECTORY_SIZE];
        status = ownReach(s, OWN_DIRECTORY_OFFSET, false);
        if (status == 0) status = readTableBytes(s->rowStream, d, OWN_DIRECTORY_SIZE);
        if (status != 0) {
            s->position = -1;
            return status;
        }
        s->position = OWN_TEXELS_OFFSET;
        MipInfo* fileDir = s->fileDirectory != nullptr ? s->fileDirectory : &s->mip;
        status = decodeOwnDirectory(d, (table->flags & TBL_SWAPPED) != 0, fileDir);
        if (status != 0) return status;
        // The file's directory is kept as read, and the table's copy is then laid out at
        // texelSize, for instance 3 bytes against 4 for RGB8.
        if (s->fileDirectory != nullptr) s->mip = *s->fileDirectory;
        if (!layOutOwnLevels(&s->mip, table->texelSize)) return tableStatus(BAD_FILE);
        initMipState(&s->mip);
    }
    return parseAspect(table, s);
}

// The header image stays low-first and only the copy in out is swapped, so the procedure can run
// again on the same state. Header and directory go out back to back, 1024 plus 132 bytes, which is
// why no seek stands between them.
ZvStatus ownWriteHeader(Table* table) {
    OwnFormatState* s = stateOf(table);
    if (s == nullptr) return tableStatus(INFO_MISSING);
    ZvStatus status = ownReach(s, 0, true);
    if (status != 0) return status;
    status = parseAspect(table, s);
    if (status != 0) return status;
    unsigned char* h = s->header;
    // The size as the table has it now (a copy may have given it the source's).
    putLE16(h + 162, static_cast<uint16_t>(table->resolution[0]));
    if (table->lastDim >= 1) putLE16(h + 160, static_cast<uint16_t>(table->resolution[1]));
    std::memset(h + OWN_NAME_OFFSET, 0, OWN_NAME_SIZE);
    if (table->name != nullptr)
        copyTextCut(reinterpret_cast<char*>(h + OWN_NAME_OFFSET), OWN_NAME_SIZE, table->name);
    if ((table->flags & TBL_NO_ALPHA) != 0) putLE16(h + 768, 1);
    if ((table->flags & TBL_ALPHA_FROM_COLOR) != 0) putLE16(h + 836, 1);
    if (table->formatExtra == &s->depth) encodeOwnDepth(&s->depth, h);
    const bool swapped = (table->flags & TBL_SWAPPED) != 0;
    unsigned char out[OWN_HEADER_SIZE];
    std::memcpy(out, h, sizeof out);
    if (swapped) swapOwnHeader(out);
    status = writeTableBytes(s->rowStream, out, OWN_HEADER_SIZE);
    if (status != 0) {
        s->position = -1;
        return status;
    }
    s->position = OWN_HEADER_SIZE;
    if (isPyramidType(s->typeCode)) {
        table->flags |= TBL_MIPPED;
        const MipInfo* dir = &s->mip;
        // Offsets are laid out anew at the file's texel size, because those in s->mip count in the
        // table's.
        if (s->fileDirectory != nullptr) {
            *s->fileDirectory = s->mip;
            if (!layOutOwnLevels(s->fileDirectory, ownTexelBytes(s->typeCode)))
                return tableStatus(WRITE_ERROR);
            dir = s->fileDirectory;
        }
        unsigned char d[OWN_DIRECTORY_SIZE];
        encodeOwnDirectory(dir, swapped, d);
        status = writeTableBytes(s->rowStream, d, OWN_DIRECTORY_SIZE);
        if (status != 0) {
            s->position = -1;
            return status;
        }
        s->position = OWN_TEXELS_OFFSET;
    }
    return drainTableStream(s->rowStream);
}

ZvStatus ownFinish(Table* table) {
    OwnFormatState* s = stateOf(table);
    if (s == nullptr || !s->streamWrites) return 0;
    return drainTableStream(s->rowStream);
}

// One stream per direction: turning around drains a writing stream, and the
// position is found again by a seek.
ZvStatus ownReach(OwnFormatState* s, int64_t offset, bool writing) {
    if (s->rowStream != nullptr && s->streamWrites != writing) {
        // The stream is freed and cleared even when the drain fails, so a later call cannot pick
        // up the old direction.
        ZvStatus status = drainTableStream(s->rowStream);
        freeStream(s->rowStream);
        s->rowStream = nullptr;
        if (status != 0) return status;
    }
    if (s->rowStream == nullptr) {
        s->rowStream = openTableStream(s->fd, writing);
        if (s->rowStream == nullptr) return tableStatus(NO_MEMORY);
        s->streamWrites = writing;
        // A new stream has no known offset, and -1 forces the seek below.
        s->position = -1;
    }
    if (offset == s->position) return 0;
    const ZvStatus status = seekTableStream(s->rowStream, offset);
    s->position = status == 0 ? offset : -1;
    return status;
}
