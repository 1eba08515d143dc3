// Row transfers of tables: memory copies, run-length memory rows and the
// format's readers and writers for file tables; run records and row order.
// Defined in ReadTable.cpp, RowOrder.cpp, RowProcs.cpp, RunRecords.cpp and WriteTable.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

// A run of equal texels, as memory run-length tables and TD_SBRUN buffers hold it.
struct SBRun {
    int16_t count;
    uint8_t r, g, b, a;
};
static_assert(sizeof(SBRun) == 6, "a run record is 6 bytes");

// The row index of a memory run-length table: rows indexed, written high-water
// mark, then the byte offset of each row's first run.
constexpr int32_t RUN_INDEX_ROWS = 0;
constexpr int32_t RUN_INDEX_HIGH_WATER = 1;
constexpr int32_t RUN_INDEX_FIRST_ROW = 2;

// The row procedures of every access kind and dimension count.
ZvStatus getRows1D(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                   void* buffer);
ZvStatus getRows2D(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                   void* buffer);
ZvStatus putRows1D(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                   const void* buffer);
ZvStatus putRows2D(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                   const void* buffer);

// Installs the row procedures for the table's access and dimensions; a zero
// resolution gets procedures that do nothing. MEMORG_NOT_SUPPORTED for an
// access kind without procedures.
ZvStatus chooseRowProcs(Table* table);

// The run row index of a memory run-length table.
ZvStatus newRunIndex(Table* table);
ZvStatus writeRuns(Table* table, const RowPos* position, int32_t runCount, int32_t* taken,
                   const SBRun* runs);
ZvStatus readRuns(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                  SBRun* runs);

// Texels into runs, and neighbouring equal runs merged.
ZvStatus rgb2sbrun(const uint8_t* texels, int32_t count, SBRun* runs, int32_t* runCount);
ZvStatus rgba2sbrun(const uint8_t* texels, int32_t count, SBRun* runs, int32_t* runCount);
ZvStatus compactSBrun(SBRun* runs, int32_t* runCount);

// Whether rows go from the last to the first when a source is copied into a destination.
ZvStatus rowOrder(const Table* a, bool aIsSource, const Table* b, bool bIsSource,
                  int32_t* lastToFirst);
