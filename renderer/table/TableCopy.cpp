// Copies between tables: attributes first, then the texels in the order the
// two tables' files need, then the further levels of two pyramids.
#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/OwnFile.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableRows.h"

namespace {

// The depth file format and the depth organisation of a memory table both count, so copyTableInfo
// still sees a matching pair when createFrFile loads a depth file into memory.
bool isDepthTable(const Table* t) {
    return t->format == FMT_OWN_DEPTH || t->format == ORG_DEPTH;
}

// Rows one at a time through a buffer, in the order the files need.
ZvStatus copyRows(Table* source, Table* destination, int32_t w, int32_t h, bool lastToFirst) {
    // The one buffer serves both sides because copyTable has already refused tables of different
    // data types. A zero width still asks for one byte, so a null answer means failure.
    const int64_t bytes = int64_t{w} * source->texelSize;
    auto* row = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(bytes > 0 ? bytes : 1)));
    if (row == nullptr) return tableStatus(NO_MEMORY);
    ZvStatus status = 0;
    for (int32_t k = 0; k < h && status == 0; ++k) {
        // Source and destination get the same position, so row y stays row y and only the order of
        // the transfers changes: with h = 4, last to first visits rows 3, 2, 1, 0.
        const RowPos at = {0, lastToFirst ? h - 1 - k : k};
        int32_t delivered = 0;
        int32_t taken = 0;
        status = source->getRows(source, &at, w, &delivered, row);
        // Only the elements the source delivered are passed on, not the w asked for.
        if (status == 0) status = destination->putRows(destination, &at, delivered, &taken, row);
    }
    freeBytes(row);
    return status;
}

// The texel memory of a memory table's current level.
unsigned char* levelMemory(const Table* t) {
    // Level offsets count bytes from the start of the texel memory, so a table without levels
    // simply starts at data.
    const MipInfo* mip = tableMipInfo(t);
    if (mip == nullptr) return t->data;
    return t->data + mip->levels[mip->currentLevel].offset;
}

} // namespace

// Carries over what describes the texels, but not the texels themselves: level entries between two
// pyramids, depth information between two depth tables, then resolution, aspect and some flags.
// The destination must already have its own extra block, since the contents are copied into it and
// no pointer is shared.
ZvStatus copyTableInfo(const Table* source, Table* destination) {
    const MipInfo* from = tableMipInfo(source);
    MipInfo* to = tableMipInfo(destination);
    if (from != nullptr && to != nullptr) {
        *to = *from;
        // The level entries just copied carry the source's offsets, so the levels are laid out
        // again for the destination's texel size.
        if (destination->texelSize > 0) layOutOwnLevels(to, destination->texelSize);
    }
    if (isDepthTable(source) && isDepthTable(destination) && source->formatExtra != nullptr &&
        destination->formatExtra != nullptr)
        std::memcpy(destination->formatExtra, source->formatExtra, sizeof(DepthInfo));
    // A plain destination of a pyramid holds one level, so it takes the size of the source's
    // current level: a 256 x 256 pyramid set to level 2 gives 64 x 64.
    if (from != nullptr && to == nullptr) {
        int32_t size[2] = {0, 0};
        getLevelResolution(source, size);
        destination->resolution[0] = size[0];
        destination->resolution[1] = size[1];
    } else {
        for (int32_t i = 0; i < 3; ++i)
            destination->resolution[i] = source->resolution[i];
    }
    for (int32_t i = 0; i < 3; ++i)
        destination->aspect[i] = source->aspect[i];
    // Bits 16 to 23 are added to the destination's flags; bits it already has stay set.
    destination->flags |= source->flags & 0x00FF0000u;
    return 0;
}

// Works for one and two dimensions and converts nothing: dimension count and data type must agree.
// A pyramid copied to a pyramid brings all its levels; a pyramid copied to a plain table brings
// only its current level.
ZvStatus copyTable(Table* source, Table* destination, const char* /*options*/) {
    if (source->lastDim != destination->lastDim) return tableStatus(TABLES_DIFFERENT_SIZE);
    if (source->lastDim >= 2) return tableStatus(NUM_DIMENSIONS_NOT_SUPPORTED);
    if (source->dataType != destination->dataType) return tableStatus(CANT_CONVERT_DATA);
    MipInfo* sourceMip = tableMipInfo(source);
    const bool bothMipped = sourceMip != nullptr && tableMipInfo(destination) != nullptr;
    // A plain source has no texels for the further levels, so this pair is refused before the
    // destination is changed.
    if (tableMipInfo(destination) != nullptr && sourceMip == nullptr)
        return tableStatus(TABLE_NOT_MIPPED);
    // This must precede the texels, because the size read from the destination below is the one
    // set here.
    ZvStatus status = copyTableInfo(source, destination);
    if (status == 0) status = flushTable(destination);
    if (status != 0) return status;
    int32_t savedLevel = 0;
    // The base level goes first on both sides, and the source's level is remembered. When only the
    // source is a pyramid its level is left alone, as that choice decides what is copied.
    if (bothMipped) {
        savedLevel = sourceMip->currentLevel;
        setTableLevel(source, 0);
        setTableLevel(destination, 0);
    }
    if (source->lastDim == 0) {
        const int32_t w = source->resolution[0];
        status = copyRows(source, destination, w, 1, false);
    } else {
        int32_t size[2] = {0, 0};
        getLevelResolution(destination, size);
        const int32_t w = size[0];
        const int32_t h = size[1];
        int32_t lastToFirst = 0;
        status = rowOrder(source, true, destination, false, &lastToFirst);
        if (status != 0) return status;
        const RowPos origin = {0, 0};
        int32_t moved = 0;
        const bool memorySource = source->access == TABLE_IN_MEMORY;
        const bool memoryDestination = destination->access == TABLE_IN_MEMORY;
        // A memory source in first-to-last order hands over its texels in one call, without a
        // buffer. File and run-length destinations otherwise go row by row, and what is left is
        // read straight into the destination's memory.
        if (w > 0 && h > 0) {
            if (memorySource && lastToFirst == 0 && destination->dataType != TD_SBRUN)
                status =
                    destination->putRows(destination, &origin, w * h, &moved, levelMemory(source));
            else if (!memoryDestination || destination->dataType == TD_SBRUN)
                status = copyRows(source, destination, w, h, lastToFirst != 0);
            else
                status = source->getRows(source, &origin, w * h, &moved, levelMemory(destination));
        }
    }
    if (status == 0 && bothMipped) {
        const int32_t levels = sourceMip->levelCount;
        if (levels > 1) {
            // Level 1 is taken as the widest of the remaining levels, so one row buffer serves
            // them all: 128 texels of 4 bytes need 512 bytes.
            const int64_t rowBytes = int64_t{sourceMip->levels[1].width} * source->texelSize;
            auto* row = static_cast<unsigned char*>(
                allocBytes(static_cast<size_t>(rowBytes > 0 ? rowBytes : 1)));
            if (row == nullptr) return NO_MEMORY;
            for (int32_t level = 1; level < levels && status == 0; ++level) {
                status = setTableLevel(source, level);
                if (status == 0) status = setTableLevel(destination, level);
                const int32_t w = sourceMip->levels[level].width;
                const int32_t h = sourceMip->levels[level].height;
                // The widths come from the source's level entries, so a level wider than level 1
                // is refused before it can overrun the buffer.
                if (int64_t{w} * source->texelSize > rowBytes) status = tableStatus(BAD_FILE);
                for (int32_t y = 0; y < h && status == 0; ++y) {
                    const RowPos at = {0, y};
                    int32_t delivered = 0;
                    int32_t taken = 0;
                    status = source->getRows(source, &at, w, &delivered, row);
                    if (status == 0)
                        status = destination->putRows(destination, &at, delivered, &taken, row);
                }
            }
            freeBytes(row);
        }
        // The source returns to the level its caller had chosen, while the destination is left at
        // its base level.
        setTableLevel(source, savedLevel);
        setTableLevel(destination, 0);
    }
    return status;
}

// Fills a memory table from a file through a temporary file table: open, choose the organisation,
// create, copy, release. The option "singlelevel" loads one level of a pyramid as a plain table,
// and "curlevel" selects the level that is current afterwards.
ZvStatus createFrFile(Table* table, int32_t dataType, const char* name, const char* searchPath,
                      const char* fileName, const char* options) {
    if (table->access != TABLE_IN_MEMORY) return tableStatus(NEEDS_MEM_RESIDENT);
    int32_t singleLevel = -1;
    int32_t currentLevel = -1;
    if (options != nullptr && options[0] != '\0') {
        const ParamDesc desc[] = {{"singlelevel", &singleLevel, PT_INT, 1},
                                  {"curlevel", &currentLevel, PT_INT, 1},
                                  {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(desc, options);
        if (status != 0) return status;
    }
    Table* file = nullptr;
    ZvStatus status = newTable(&file, table->context, TABLE_IN_FILE);
    if (status == 0)
        status = OpenTable(file, dataType, searchPath, fileName, TBL_MODE_READ, options);
    if (status == 0) {
        MipInfo* mip = tableMipInfo(file);
        int32_t organisation = ORG_2D;
        if (mip == nullptr || singleLevel >= 0) {
            if (file->format == FMT_OWN_DEPTH)
                organisation = ORG_DEPTH;
            else
                organisation = file->lastDim == 0 ? ORG_1D : file->lastDim == 1 ? ORG_2D : ORG_3D;
        } else {
            organisation = ORG_MIPMAP;
            if (dataType == TD_SBRUN) status = tableStatus(DATATYPE_NOT_SUPPORTED);
        }
        // The level has to be chosen before the size is taken and before copyTable runs, since
        // both go by the file's current level.
        if (status == 0 && mip != nullptr && singleLevel >= 0)
            status = setTableLevel(file, singleLevel);
        int32_t size[3] = {file->resolution[0], file->resolution[1], file->resolution[2]};
        if (mip != nullptr) getLevelResolution(file, size);
        if (status == 0)
            status = createTable(table, dataType, size, organisation, name, 0, options);
        if (status == 0 && name != nullptr) status = setTableName(table, name);
        if (status == 0) status = copyTable(file, table, nullptr);
        if (status == 0 && currentLevel >= 0 && tableMipInfo(table) != nullptr)
            status = setTableLevel(table, currentLevel);
    }
    // The temporary table is released on the failure paths too, and its status is reported only
    // when nothing failed earlier.
    const ZvStatus released = releaseTable(file);
    return status != 0 ? status : released;
}
