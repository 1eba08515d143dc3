// Choice of row procedures and the run row index.
#include <cstring>

#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableMemory.h"
#include "renderer/table/TableRows.h"

namespace {

// Indexed by access x 2 + lastDim: even entries address through x alone.
const ReadRowsProc kGetRows[6] = {getRows1D, getRows2D, getRows1D, getRows2D, getRows1D, getRows2D};
const WriteRowsProc kPutRows[6] = {putRows1D, putRows2D, putRows1D,
                                   putRows2D, putRows1D, putRows2D};

} // namespace

ZvStatus chooseRowProcs(Table* table) {
    for (int32_t i = 0; i <= table->lastDim && i < 3; ++i) {
        if (table->resolution[i] == 0) {
            table->getRows =
                nullFuncZero<ZvStatus, Table*, const RowPos*, int32_t, int32_t*, void*>;
            table->putRows =
                nullFuncZero<ZvStatus, Table*, const RowPos*, int32_t, int32_t*, const void*>;
            return 0;
        }
    }
    const int32_t index = table->access * 2 + table->lastDim;
    if (table->access < 0 || index < 0 || index >= 6) return tableStatus(MEMORG_NOT_SUPPORTED);
    table->getRows = kGetRows[index];
    table->putRows = kPutRows[index];
    return 0;
}

// Rows indexed, high-water mark and row 0 at offset 0; one entry per row.
ZvStatus newRunIndex(Table* table) {
    int32_t width = 0;
    int32_t rows = 0;
    runTableShape(table, &width, &rows);
    const int64_t entries = static_cast<int64_t>(rows) + RUN_INDEX_FIRST_ROW;
    if (rows < 0 || entries * 4 > INT32_MAX) return tableStatus(NO_MEMORY);
    table->runIndex = static_cast<int32_t*>(allocBytes(static_cast<size_t>(entries) * 4));
    if (table->runIndex == nullptr) return tableStatus(NO_MEMORY);
    std::memset(table->runIndex, 0, static_cast<size_t>(entries) * 4);
    return 0;
}
