// Writing rows: the format's writer for file tables, a block copy for memory
// tables, and in-order run writes that keep the row index of run-length tables.
#include <cstring>

#include "renderer/table/TableMemory.h"
#include "renderer/table/TableRows.h"

namespace {

// Shared body of both row writers. The access kind and data type choose the path; twoD tells
// whether position->y counts.
ZvStatus putRowsAny(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                    const void* buffer, bool twoD) {
    int32_t ignored = 0;
    // Callers may pass null for taken; the paths below write through it without testing.
    if (taken == nullptr) taken = &ignored;
    if (table->access == TABLE_IN_FILE) {
        table->flags |= TBL_ROWS_WRITTEN;
        if (table->writeRows == nullptr) return tableStatus(NOT_SUPPORTED);
        return table->writeRows(table, position, count, taken, buffer);
    }
    if (table->access != TABLE_IN_MEMORY) return tableStatus(NOT_SUPPORTED);
    if (table->dataType == TD_SBRUN) {
        // One-dimensional callers need not set y, so it is replaced by row 0 before the run writer
        // reads it.
        const RowPos at = {position->x, twoD ? position->y : 0};
        return writeRuns(table, &at, count, taken, static_cast<const SBRun*>(buffer));
    }
    // A null answer means the range was refused, and then nothing is copied.
    unsigned char* to = texelRange(table, position, count, twoD);
    if (to == nullptr) {
        *taken = 0;
        return tableStatus(INVALID_ARGUMENT);
    }
    std::memcpy(to, buffer, static_cast<size_t>(count) * static_cast<size_t>(table->texelSize));
    *taken = count;
    return 0;
}

} // namespace

ZvStatus putRows1D(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                   const void* buffer) {
    return putRowsAny(table, position, count, taken, buffer, false);
}

ZvStatus putRows2D(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                   const void* buffer) {
    return putRowsAny(table, position, count, taken, buffer, true);
}

// Runs are written in order: a start beyond what was written leaves a gap and
// a start inside a run would split it. Rows reached by the copied runs are
// indexed as they begin.
ZvStatus writeRuns(Table* table, const RowPos* position, int32_t runCount, int32_t* taken,
                   const SBRun* runs) {
    *taken = 0;
    int32_t width = 0;
    int32_t rows = 0;
    runTableShape(table, &width, &rows);
    const int32_t x = position->x;
    const int32_t row = position->y;
    int32_t* index = table->runIndex;
    if (index == nullptr || x < 0 || x >= width || row < 0 || row >= rows || runCount < 0)
        return tableStatus(INVALID_ARGUMENT);
    // Texel number in row order: with width 8, row 2 and x 3 start at 19. Widened to 64 bits
    // before multiplying so that a large table can't overflow.
    const int64_t start = static_cast<int64_t>(row) * width + x;
    // A start below the high-water mark passes, so written texels can be rewritten. The row must
    // also be indexed already, because the walk below begins at its stored offset.
    if (index[RUN_INDEX_HIGH_WATER] < start || row > index[RUN_INDEX_ROWS])
        return tableStatus(SEQUENTIAL_WRITE_ONLY);

    const int32_t capacity =
        static_cast<int32_t>(tableDataBytes(table) / static_cast<int64_t>(sizeof(SBRun)));
    auto* memory = reinterpret_cast<SBRun*>(table->data);
    // The index holds byte offsets, while the walk counts records: offset 24 is run 4.
    int32_t run = index[RUN_INDEX_FIRST_ROW + row] / static_cast<int32_t>(sizeof(SBRun));
    int64_t sum = 0;
    // Skips whole runs until x texels of the row are passed. The bound is tested before each read,
    // so a damaged index or short counts can't lead outside the table's memory.
    while (sum < x) {
        if (run < 0 || run >= capacity) return tableStatus(INVALID_ARGUMENT);
        sum += memory[run].count;
        ++run;
    }
    // Runs of 3 and 4 reach 7 for x = 5, so the start would fall inside the second run.
    if (sum != x) return tableStatus(PARTIAL_SBRUN);
    // Tested again because at x = 0 the loop never ran and run is still unchecked.
    if (run < 0 || static_cast<int64_t>(run) + runCount > capacity)
        return tableStatus(INVALID_ARGUMENT);
    std::memcpy(memory + run, runs, static_cast<size_t>(runCount) * sizeof(SBRun));

    // Follows the copied runs texel by texel count to find row ends. With width 8 and x 5, runs of
    // 2 and 1 bring column to 8: it drops to 0, and the next row is indexed at the record after
    // the second run.
    int64_t covered = 0;
    int64_t column = x;
    int32_t current = row;
    for (int32_t k = 0; k < runCount; ++k) {
        covered += runs[k].count;
        column += runs[k].count;
        while (column >= width) {
            column -= width;
            ++current;
            // The end of the last row opens no further row, so the index is never written past its
            // rows.
            if (current > index[RUN_INDEX_ROWS] && current < rows) {
                index[RUN_INDEX_FIRST_ROW + current] =
                    (run + k + 1) * static_cast<int32_t>(sizeof(SBRun));
                index[RUN_INDEX_ROWS] = current;
            }
        }
    }
    *taken = static_cast<int32_t>(covered);
    // The mark only rises; rewriting earlier texels leaves it where it was. Both it and taken
    // count texels, not runs.
    const int64_t reached = start + covered;
    if (reached > index[RUN_INDEX_HIGH_WATER])
        index[RUN_INDEX_HIGH_WATER] = static_cast<int32_t>(reached);
    return 0;
}
