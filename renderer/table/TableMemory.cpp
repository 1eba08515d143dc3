// Texel addressing of memory tables.
#include "renderer/table/TableMemory.h"

#include "renderer/system/ZbMemory.h"

// Counts elements from the start of the current level, then converts to bytes. In an 8 x 8 pyramid
// of 4-byte texels, level 1 starts at byte 256 and is 4 wide, so position (1, 2) is element 9 and
// byte 292. A count may run on over several rows; the limit is the whole texel block, not the row
// or level.
unsigned char* texelRange(const Table* table, const RowPos* position, int32_t count, bool twoD) {
    if (table->data == nullptr || position == nullptr || count < 0) return nullptr;
    if (position->x < 0 || (twoD && position->y < 0)) return nullptr;
    int64_t levelOffset = 0;
    int64_t levelWidth = table->resolution[0];
    const MipInfo* mip = tableMipInfo(table);
    if (mip != nullptr && mip->currentLevel >= 0 && mip->currentLevel < MIP_MAX_LEVELS) {
        levelOffset = mip->levels[mip->currentLevel].offset;
        levelWidth = mip->levels[mip->currentLevel].width;
    }
    int64_t element = position->x;
    if (twoD) element += static_cast<int64_t>(position->y) * levelWidth;
    const int64_t start = levelOffset + element * table->texelSize;
    const int64_t end = start + static_cast<int64_t>(count) * table->texelSize;
    if (start < 0 || end > tableDataBytes(table)) return nullptr;
    return table->data + start;
}

void runTableShape(const Table* table, int32_t* width, int32_t* rows) {
    *width = table->resolution[0];
    // Dimensions after the first are multiplied into one row count: 64 x 32 x 4 gives 128 rows, a
    // one-dimensional table 1.
    int64_t h = 1;
    for (int32_t i = 1; i <= table->lastDim && i < 3; ++i)
        h *= table->resolution[i];
    *rows = h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
}

// The texel memory's size is the counted block's own.
int64_t tableDataBytes(const Table* table) {
    if (table->data == nullptr) return 0;
    return static_cast<int64_t>(countedSize(table->data));
}
