// The memory side of the own texture format: state, directory and depth block.
#include "renderer/table/OwnFormat.h"

#include <unistd.h>

#include <cstring>

#include "renderer/system/FileStream.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/OwnFile.h"
#include "renderer/table/TableText.h"

// Format index to type code when a file is created; organisations keep the
// pyramid and depth codes.
int16_t ownTypeCode(int32_t format) {
    // The index is the format number, so format 0 gives the run-length code 11 and format 7 the
    // depth code 30. An unlisted format gives 0, for which ownTexelBytes also answers 0, and
    // ownOpenFile then refuses to make the file.
    static const int16_t kCodes[8] = {11, 2, 22, 28, 29, 24, 23, 30};
    if (format >= 0 && format < 8) return kCodes[format];
    if (format == ORG_MIPMAP) return 22;
    if (format == ORG_DEPTH) return 30;
    return 0;
}

ZvStatus ownOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options) {
    auto* state = static_cast<OwnFormatState*>(allocBytes(sizeof(OwnFormatState)));
    if (state == nullptr) return tableStatus(NO_MEMORY);
    std::memset(state, 0, sizeof(OwnFormatState));
    // Attached before anything later can fail, so that ownClose can find and free a half-opened
    // state.
    table->formatState = state;

    const int32_t format = table->format;
    // formatExtra points into the state itself, so it must not outlive the state or be freed on
    // its own.
    if (format == 2 || format == 3 || format == 4 || format == ORG_MIPMAP) {
        table->flags |= TBL_MIPPED;
        table->formatExtra = &state->mip;
    } else if (format == 7 || format == ORG_DEPTH) {
        table->formatExtra = &state->depth;
    }
    if (options != nullptr) {
        state->options = copyTableText(options);
        if (state->options == nullptr) return tableStatus(NO_MEMORY);
    }
    state->typeCode = ownTypeCode(format);
    if (format == 0)
        table->flags |= TBL_RUNS | TBL_SEQ_WRITE;
    else
        table->flags &= ~(TBL_RUNS | TBL_SEQ_WRITE);
    return ownOpenFile(table, state, searchPath, fileName, mode);
}

ZvStatus ownClose(Table* table) {
    if (table == nullptr) return 0;
    auto* state = static_cast<OwnFormatState*>(table->formatState);
    if (state == nullptr) return 0;
    freeBytes(state->fileName);
    // This comes before the descriptor is closed, because draining the stream may still write
    // through it.
    ownCloseFile(state);
    if (state->fd > 0) ::close(state->fd);
    freeBytes(state->searchPath);
    freeBytes(state->options);
    freeBytes(state->runRowStarts);
    freeBytes(state->fileDirectory);
    // Another owner's formatExtra is left alone; only a pointer into the state about to be freed
    // is cleared.
    if (table->formatExtra == &state->mip || table->formatExtra == &state->depth)
        table->formatExtra = nullptr;
    freeBytes(state);
    table->formatState = nullptr;
    return 0;
}
