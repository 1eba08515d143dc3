// Reading rows: the format's reader for file tables, a block copy for memory
// tables, and the run row index for memory run-length tables.
#include <cstring>

#include "renderer/table/TableMemory.h"
#include "renderer/table/TableRows.h"

namespace {

// The runs the texel memory can hold.
int32_t runCapacity(const Table* table) {
    return static_cast<int32_t>(tableDataBytes(table) / static_cast<int64_t>(sizeof(SBRun)));
}

const SBRun* runAt(const Table* table, int32_t run) {
    return reinterpret_cast<const SBRun*>(table->data) + run;
}

// Indexes the rows up to `row`: each row starts behind the runs that fill the
// one before it. Fails when the runs end before a row is filled.
ZvStatus indexRuns(Table* table, int32_t row, int32_t width) {
    int32_t* index = table->runIndex;
    const int32_t capacity = runCapacity(table);
    while (index[RUN_INDEX_ROWS] < row) {
        const int32_t indexed = index[RUN_INDEX_ROWS];
        int32_t run = index[RUN_INDEX_FIRST_ROW + indexed] / static_cast<int32_t>(sizeof(SBRun));
        int64_t sum = 0;
        while (sum < width) {
            if (run < 0 || run >= capacity) return tableStatus(INVALID_ARGUMENT);
            sum += runAt(table, run)->count;
            ++run;
        }
        index[RUN_INDEX_FIRST_ROW + indexed + 1] = run * static_cast<int32_t>(sizeof(SBRun));
        index[RUN_INDEX_ROWS] = indexed + 1;
    }
    return 0;
}

ZvStatus getRowsAny(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                    void* buffer, bool twoD) {
    int32_t ignored = 0;
    if (delivered == nullptr) delivered = &ignored;
    if (table->access == TABLE_IN_FILE) {
        if (table->readRows == nullptr) return tableStatus(NOT_SUPPORTED);
        return table->readRows(table, position, count, delivered, buffer);
    }
    if (table->access != TABLE_IN_MEMORY) return tableStatus(NOT_SUPPORTED);
    if (table->dataType == TD_SBRUN) {
        const RowPos at = {position->x, twoD ? position->y : 0};
        return readRuns(table, &at, count, delivered, static_cast<SBRun*>(buffer));
    }
    const unsigned char* from = texelRange(table, position, count, twoD);
    if (from == nullptr) {
        *delivered = 0;
        return tableStatus(INVALID_ARGUMENT);
    }
    std::memcpy(buffer, from, static_cast<size_t>(count) * static_cast<size_t>(table->texelSize));
    *delivered = count;
    return 0;
}

} // namespace

ZvStatus getRows1D(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                   void* buffer) {
    return getRowsAny(table, position, count, delivered, buffer, false);
}

ZvStatus getRows2D(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                   void* buffer) {
    return getRowsAny(table, position, count, delivered, buffer, true);
}

// Runs covering count texels from (x, row): the first is cut to its part at or
// after x, the last to what is still wanted. Empty runs are never delivered,
// so the caller's buffer of count runs always suffices. Reading leaves the
// written high-water mark alone.
ZvStatus readRuns(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                  SBRun* runs) {
    *delivered = 0;
    int32_t width = 0;
    int32_t rows = 0;
    runTableShape(table, &width, &rows);
    const int32_t x = position->x;
    const int32_t row = position->y;
    if (table->runIndex == nullptr || x < 0 || x >= width || row < 0 || row >= rows || count < 0)
        return tableStatus(INVALID_ARGUMENT);
    ZvStatus status = indexRuns(table, row, width);
    if (status != 0) return status;

    const int32_t capacity = runCapacity(table);
    int32_t run = table->runIndex[RUN_INDEX_FIRST_ROW + row] / static_cast<int32_t>(sizeof(SBRun));
    int64_t sum = 0;
    for (;;) {
        if (run < 0 || run >= capacity) return tableStatus(INVALID_ARGUMENT);
        const int32_t c = runAt(table, run)->count;
        if (sum + c > x) break;
        sum += c;
        ++run;
    }
    int64_t available = sum + runAt(table, run)->count - x;
    int32_t remaining = count;
    int32_t made = 0;
    while (remaining > 0) {
        if (run >= capacity) {
            *delivered = made;
            return tableStatus(INVALID_ARGUMENT);
        }
        if (available > 0) {
            const int32_t take =
                available < remaining ? static_cast<int32_t>(available) : remaining;
            runs[made] = *runAt(table, run);
            runs[made].count = static_cast<int16_t>(take);
            ++made;
            remaining -= take;
        }
        ++run;
        if (run < capacity) available = runAt(table, run)->count;
    }
    *delivered = made;
    return 0;
}
