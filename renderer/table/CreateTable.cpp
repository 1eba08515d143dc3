// Setting up a new table: data type, organisation or file format, resolution,
// row procedures, the format's file, the texel memory and the default sampler.
#include <cstdio>
#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/OwnFormat.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableSample.h"

namespace {

// lastDim of each memory organisation, from ORG_1D on.
constexpr int32_t kOrganisationDims[5] = {0, 1, 2, 1, 1};

bool isFileFormat(int32_t format) {
    return format < ORG_1D;
}

// The option text handed to a format's open: the resolution first, then the caller's.
char* resolutionOptions(const Table* table, const char* options) {
    char text[96];
    int n =
        std::snprintf(text, sizeof text, "resolution=%ld", static_cast<long>(table->resolution[0]));
    for (int32_t i = 1; i <= table->lastDim; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ",%ld",
                           static_cast<long>(table->resolution[i]));
    const size_t extra = options != nullptr ? std::strlen(options) : 0;
    auto* out = static_cast<char*>(allocBytes(static_cast<size_t>(n) + 2 + extra));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = ' ';
    if (extra > 0) std::memcpy(out + n + 1, options, extra);
    out[static_cast<size_t>(n) + 1 + extra] = '\0';
    return out;
}

// The pyramid from level 0 down to the level whose smaller side is 1: its
// directory and the texel count of all levels.
ZvStatus layOutPyramid(Table* table, MipInfo* mip) {
    int64_t w = table->resolution[0];
    int64_t h = table->resolution[1];
    if (w < 0 || h < 0 || w > INT16_MAX || h > INT16_MAX) return tableStatus(NO_MEMORY);
    int64_t s = 0;
    int64_t m = w < h ? w : h;
    int32_t level = 0;
    auto record = [&](int64_t lw, int64_t lh) {
        if (level < MIP_MAX_LEVELS) {
            mip->levels[level].width = static_cast<int16_t>(lw);
            mip->levels[level].height = static_cast<int16_t>(lh);
            mip->levels[level].offset = static_cast<int32_t>(s * table->texelSize);
            ++level;
        }
    };
    while (m >= 2) {
        m /= 2;
        record(w, h);
        s += w * h;
        w /= 2;
        h /= 2;
    }
    record(w, h);
    s += w * h;
    // A table one texel wide or high halves no further, but its pyramid still
    // ends in the one-texel mean level that the pyramid builders write.
    if (level == 1) {
        record(1, 1);
        s += 1;
    }
    const int64_t bytes = s * table->texelSize;
    if (bytes > INT32_MAX) return tableStatus(NO_MEMORY);
    mip->levelCount = static_cast<int16_t>(level);
    mip->baseMinDim = static_cast<int16_t>(
        table->resolution[0] < table->resolution[1] ? table->resolution[0] : table->resolution[1]);
    mip->totalBytes = static_cast<int32_t>(bytes);
    initMipState(mip);
    return 0;
}

// A file table: the format's install, then its open with the resolution options.
ZvStatus openNewFile(Table* table, const TableContextView* context, const char* fileName,
                     int32_t mode, const char* options) {
    if (table->format < 0 || table->format >= context->formatCount ||
        context->installProcs[table->format] == nullptr)
        return tableStatus(FORMAT_NOT_SUPPORTED);
    ZvStatus status = context->installProcs[table->format](table);
    if (status != 0) return status;
    if (table->open == nullptr) return tableStatus(NOT_SUPPORTED);
    char* text = resolutionOptions(table, options);
    if (text == nullptr) return tableStatus(NO_MEMORY);
    status = table->open(table, nullptr, fileName, mode | 0x18, text);
    freeBytes(text);
    return status;
}

} // namespace

ZvStatus createTable(Table* table, int32_t dataType, const int32_t* resolution, int32_t format,
                     const char* fileName, int32_t mode, const char* options) {
    if (dataType < 0 || dataType >= TD_COUNT) return tableStatus(DATATYPE_NOT_SUPPORTED);
    const bool file = isFileFormat(format);
    if (file && table->access == TABLE_IN_MEMORY) return tableStatus(NEEDS_NOT_MEM_RESIDENT);
    if (!file && table->access != TABLE_IN_MEMORY) return tableStatus(NEEDS_MEM_RESIDENT);
    if (format == ORG_MIPMAP && dataType == TD_SBRUN) return tableStatus(NEEDS_NOT_MEM_RESIDENT);
    const TableContextView view = tableContextView(table->context);
    const TableContextView* context = &view;
    // Values outside the known formats and organisations are refused, never used as an index.
    if (file && (format < 0 || format >= context->formatCount))
        return tableStatus(FORMAT_NOT_SUPPORTED);
    if (!file && format > ORG_DEPTH) return tableStatus(MEMORG_NOT_SUPPORTED);

    table->format = format;
    table->dataType = dataType;
    table->texelSize = context->elementSizes[dataType];
    table->lastDim = file ? context->dimensions[format] : kOrganisationDims[format - ORG_1D];
    for (int32_t i = 0; i <= table->lastDim; ++i) {
        table->resolution[i] = resolution[i];
        table->aspect[i] = resolution[i];
    }
    ZvStatus status = chooseRowProcs(table);
    if (status != 0) return status;

    if (file) {
        status = openNewFile(table, context, fileName, mode, options);
        if (status != 0) return status;
    } else if (format == ORG_MIPMAP || format == ORG_DEPTH) {
        status = ownOpen(table, nullptr, nullptr, 0, nullptr);
        table->close = ownClose;
        if (status != 0) return status;
        if (format == ORG_MIPMAP) {
            status = layOutPyramid(table, static_cast<MipInfo*>(table->formatExtra));
            if (status != 0) return status;
        }
    }

    status = initTable(table);
    if (status != 0) return status;
    table->sample = sampleUnset;
    if (table->access == TABLE_IN_MEMORY && dataType != TD_SBRUN) {
        status = setSample(table, SAMPLE_NONE, nullptr);
        if ((status & 0xFFFF) == SAMPLETYPE_NOT_SUPPORTED) status = 0;
    }
    return status;
}

// The texel memory: none for file tables, the pyramid block or the product of
// the resolutions, and the row index of a run-length table.
ZvStatus initTable(Table* table) {
    if (table->access == TABLE_FILE_MODE1) return tableStatus(NOT_SUPPORTED);
    if (table->access == TABLE_IN_FILE) return 0;
    if (table->access != TABLE_IN_MEMORY) return tableStatus(MEMORG_NOT_SUPPORTED);
    if ((table->flags & TBL_MIPPED) != 0) {
        const ZvStatus status = allocMipData(table);
        if (status != 0) return status;
    } else {
        int64_t bytes = table->texelSize;
        for (int32_t i = 0; i <= table->lastDim && i < 3; ++i) {
            if (table->resolution[i] < 0) return tableStatus(NO_MEMORY);
            bytes *= table->resolution[i];
            if (bytes > INT32_MAX) return tableStatus(NO_MEMORY);
        }
        table->data = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(bytes)));
        if (table->data == nullptr) return tableStatus(NO_MEMORY);
        std::memset(table->data, 0, static_cast<size_t>(bytes));
    }
    if (table->dataType == TD_SBRUN) return newRunIndex(table);
    return 0;
}
