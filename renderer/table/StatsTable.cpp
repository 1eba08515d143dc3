// The header of a table file: its format, flags, dimensions, resolution,
// aspect and name, read by opening the file for reading only.
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/table/TableCache.h"
#include "renderer/table/TableFormat.h"

namespace {

// The data type a header query opens each format with.
int32_t statsDataType(int32_t format) {
    switch (format) {
    case FMT_OWN_BUMP:
        return TD_BUMP;
    case FMT_OWN_BYTES1D:
        return TD_BYTE;
    case FMT_OWN_DEPTH:
        return TD_DEPTH;
    default:
        return TD_RGBA8;
    }
}

} // namespace

// Only registered file formats are opened; detection refuses anything else.
ZvStatus statsTable(const char* searchPath, const char* fileName, TableContext* context,
                    TableStats* stats, char* nameBuffer, int32_t nameSize, const char* options) {
    int32_t format = -1;
    ZvStatus status = detectFormat(searchPath, fileName, context, &format, options);
    if (status != 0) return status;
    Table* table = nullptr;
    status = newTable(&table, context, TABLE_IN_FILE);
    if (status != 0) return status;
    status = OpenTable(table, statsDataType(format), searchPath, fileName,
                       TBL_MODE_OPENED | TBL_MODE_READ, options);
    if (status == 0 && options != nullptr && options[0] != '\0') {
        const ParamDesc desc[] = {{"aspect", table->aspect, PT_INT2, 1}, {nullptr, nullptr, 0, 0}};
        status = parseOptions(desc, options);
    }
    if (status != 0) {
        releaseTable(table);
        return status;
    }
    stats->format = table->format;
    stats->flags = static_cast<int32_t>(table->flags);
    stats->dimensions = table->lastDim + 1;
    stats->resolution[0] = table->resolution[0];
    stats->aspect[0] = table->aspect[0];
    if (table->lastDim >= 1) {
        stats->resolution[1] = table->resolution[1];
        stats->aspect[1] = table->aspect[1];
    }
    if (nameSize > 0 && nameBuffer != nullptr) getTableName(table, nameBuffer, nameSize);
    return releaseTable(table);
}
