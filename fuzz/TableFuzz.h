// Shared driver of the texture-file fuzz targets: the input becomes a file in
// the run's private folder, which is opened as a table of each data type and
// read row by row in a few orders (every level of a pyramid); counted memory
// must come back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "private_folder.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableFormat.h"

namespace tablefuzz {

// Reads rows from the top, from the bottom and the whole level at once,
// stopping at the first failure of each pass; at most a few rows of any size.
inline void readLevel(Table* table) {
    int32_t size[2] = {0, 0};
    getLevelResolution(table, size);
    const int32_t w = size[0];
    const int32_t h = table->lastDim >= 1 ? size[1] : 1;
    if (w <= 0 || h <= 0 || w > 70000) return;
    const int32_t rows = h < 40 ? h : 40;
    std::vector<unsigned char> row(
        static_cast<size_t>(w) * (table->texelSize > 0 ? table->texelSize : 8) + 64);
    int32_t delivered = 0;
    for (int32_t y = 0; y < rows; ++y) {
        const RowPos at = {0, y};
        if (table->getRows(table, &at, w, &delivered, row.data()) != 0) break;
    }
    for (int32_t k = 0; k < rows; ++k) {
        const RowPos at = {w > 1 ? 1 : 0, h - 1 - k};
        if (table->getRows(table, &at, w > 1 ? w - 1 : 1, &delivered, row.data()) != 0) break;
    }
    if (static_cast<int64_t>(w) * h <= 4096) {
        std::vector<unsigned char> all(static_cast<size_t>(w) * h *
                                       (table->texelSize > 0 ? table->texelSize : 8));
        const RowPos origin = {0, 0};
        table->getRows(table, &origin, w * h, &delivered, all.data());
    }
}

// Opens the file as each data type (with the options) and reads it.
inline void readAsEach(const std::string& path, const char* options,
                       std::initializer_list<int32_t> dataTypes) {
    for (const int32_t dataType : dataTypes) {
        Table* table = nullptr;
        if (newTable(&table, nullptr, TABLE_IN_FILE) != 0) continue;
        if (OpenTable(table, dataType, nullptr, path.c_str(), TBL_MODE_READ, options) == 0) {
            const MipInfo* mip = tableMipInfo(table);
            const int32_t levels = mip != nullptr ? mip->levelCount : 1;
            for (int32_t level = 0; level < levels; ++level) {
                if (mip != nullptr && setTableLevel(table, level) != 0) break;
                readLevel(table);
            }
        }
        releaseTable(table);
    }
}

inline void checkMemory(int32_t start) {
    if (bytesCurr() != start) __builtin_trap();
}

} // namespace tablefuzz
