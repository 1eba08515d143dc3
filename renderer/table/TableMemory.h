// Addressing of a memory table's texels: the current level of a pyramid, the
// row for two-dimensional tables, and the check that a transfer stays inside
// the texel memory.
#pragma once

#include "renderer/table/Table.h"

// The address of count elements from the position on, or null when any of
// them would lie outside the texel memory.
unsigned char* texelRange(const Table* table, const RowPos* position, int32_t count, bool twoD);

// The width and dimensions of a run-length table's rows: W and the row count.
void runTableShape(const Table* table, int32_t* width, int32_t* rows);
