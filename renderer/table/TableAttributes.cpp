// Resolution, aspect, mip level, bias and name of a table.
#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableText.h"

namespace {

// Entries per dimension array; lastDim is 0 to 2.
int32_t dimensionCount(const Table* table) {
    const int32_t n = table->lastDim + 1;
    return n < 1 ? 1 : (n > 3 ? 3 : n);
}

} // namespace

ZvStatus setTableResolution(Table* table, const int32_t* values) {
    for (int32_t i = 0; i < dimensionCount(table); ++i)
        table->resolution[i] = values[i];
    return 0;
}

ZvStatus getTableResolution(const Table* table, int32_t* values) {
    for (int32_t i = 0; i < dimensionCount(table); ++i)
        values[i] = table->resolution[i];
    return 0;
}

ZvStatus setTableAspect(Table* table, const int32_t* values) {
    for (int32_t i = 0; i < dimensionCount(table); ++i)
        table->aspect[i] = values[i];
    return 0;
}

ZvStatus getTableAspect(const Table* table, int32_t* values) {
    for (int32_t i = 0; i < dimensionCount(table); ++i)
        values[i] = table->aspect[i];
    return 0;
}

// The directory is the format's extra block of a table flagged as mipped.
MipInfo* tableMipInfo(const Table* table) {
    if ((table->flags & TBL_MIPPED) == 0) return nullptr;
    return static_cast<MipInfo*>(table->formatExtra);
}

// A pyramid answers the size of its current level.
ZvStatus getLevelResolution(const Table* table, int32_t* widthHeight) {
    const MipInfo* mip = tableMipInfo(table);
    if (mip != nullptr && mip->currentLevel >= 0 && mip->currentLevel < MIP_MAX_LEVELS) {
        widthHeight[0] = mip->levels[mip->currentLevel].width;
        widthHeight[1] = mip->levels[mip->currentLevel].height;
        return 0;
    }
    widthHeight[0] = table->resolution[0];
    widthHeight[1] = table->lastDim >= 1 ? table->resolution[1] : 0;
    return 0;
}

// Levels and bias: mipped tables only.
ZvStatus getTableLevel(const Table* table, int32_t* level) {
    const MipInfo* mip = tableMipInfo(table);
    if (mip == nullptr) return tableStatus(TABLE_NOT_MIPPED);
    *level = mip->currentLevel;
    return 0;
}

ZvStatus setTableLevel(Table* table, int32_t level) {
    MipInfo* mip = tableMipInfo(table);
    if (mip == nullptr) return tableStatus(TABLE_NOT_MIPPED);
    if (level < 0 || level >= mip->levelCount || level >= MIP_MAX_LEVELS)
        return tableStatus(INVALID_ARGUMENT);
    mip->currentLevel = level;
    return 0;
}

ZvStatus getTableBias(const Table* table, float* bias) {
    const MipInfo* mip = tableMipInfo(table);
    if (mip == nullptr) return tableStatus(TABLE_NOT_MIPPED);
    *bias = static_cast<float>(mip->biasFixed) / 65536.0f;
    return 0;
}

// The fixed form is truncated toward zero, as the file keeps it.
ZvStatus setTableBias(Table* table, float bias) {
    MipInfo* mip = tableMipInfo(table);
    if (mip == nullptr) return tableStatus(TABLE_NOT_MIPPED);
    mip->bias = bias;
    const float fixed = bias * 65536.0f;
    if (fixed >= 2147483647.0f)
        mip->biasFixed = INT32_MAX;
    else if (fixed <= -2147483648.0f)
        mip->biasFixed = INT32_MIN;
    else
        mip->biasFixed = static_cast<int32_t>(fixed);
    return 0;
}

// Names: cut to the buffer; a failed copy keeps the old name.
ZvStatus getTableName(const Table* table, char* buffer, int32_t size) {
    if (size < 1) return 0;
    copyTextCut(buffer, static_cast<size_t>(size), table->name);
    return 0;
}

ZvStatus setTableName(Table* table, const char* text) {
    char* copy = nullptr;
    if (text != nullptr) {
        copy = copyTableText(text);
        if (copy == nullptr) return tableStatus(NO_MEMORY);
    }
    freeBytes(table->name);
    table->name = copy;
    return 0;
}
