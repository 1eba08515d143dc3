// Opening an existing table file: detection, the format's install, open and
// header, then the table's level, row procedures and (file) texel set-up.
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableRows.h"
#include "renderer/table/TableSample.h"

// Turns a detected format number into a usable table by a fixed chain: detectFormat picks the
// index, the index selects an install procedure, and install puts in place the open and readHeader
// procedures that run next. Data type and texel size are set first because later code such as
// installOwnFormat and ownReadHeader reads them. Each step returns its failure at once, so the
// steps after it can rely on its result.
ZvStatus OpenTable(Table* table, int32_t dataType, const char* searchPath, const char* fileName,
                   int32_t mode, const char* options) {
    if (table->access == TABLE_IN_MEMORY) return tableStatus(NEEDS_NOT_MEM_RESIDENT);
    if ((mode & TBL_MODE_CREATE) != 0) return tableStatus(INVALID_ARGUMENT);
    int32_t currentLevel = -1;
    if (options != nullptr && options[0] != '\0') {
        const ParamDesc desc[] = {{"curlevel", &currentLevel, PT_INT, 1}, {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(desc, options);
        if (status != 0) return status;
    }
    const TableContextView view = tableContextView(table->context);
    if (dataType < 0 || dataType >= view.dataTypeCount) return tableStatus(DATATYPE_NOT_SUPPORTED);
    table->dataType = dataType;
    table->texelSize = view.elementSizes[dataType];

    int32_t format = -1;
    ZvStatus status = detectFormat(searchPath, fileName, table->context, &format, options);
    if (status != 0) return status;
    if (format < 0 || format >= view.formatCount) return tableStatus(FORMAT_NOT_SUPPORTED);
    table->format = format;
    table->lastDim = view.dimensions[format];
    // Zero sizes tell ownOpenFile that the table is not being made, so it skips the size checks
    // and the output stream; ownReadHeader supplies the real sizes.
    for (int32_t i = 0; i < 3; ++i) {
        table->resolution[i] = 0;
        table->aspect[i] = 0;
    }
    table->finish = nullptr;

    const TableInstallProc install = view.installProcs[format];
    if (install == nullptr) return tableStatus(NOT_SUPPORTED);
    status = install(table);
    if (status != 0) return status;
    if (table->open == nullptr || table->readHeader == nullptr) return tableStatus(NOT_SUPPORTED);
    status = table->open(table, searchPath, fileName, mode, options);
    if (status != 0) return status;
    status = table->readHeader(table);
    if (status != 0) return status;

    // The level can be set only now, because the header read is what fills the level directory; -1
    // stays when the options name none.
    if (currentLevel >= 0 && tableMipInfo(table) != nullptr) {
        status = setTableLevel(table, currentLevel);
        if (status != 0) return status;
    }
    // This has to follow readHeader, because ownReadHeader clears TBL_NO_ALPHA and sets it from
    // the file.
    if (dataType == TD_RGB8) table->flags |= TBL_NO_ALPHA;
    const bool bumpMismatch = format == FMT_OWN_BUMP && dataType != TD_BUMP;
    const bool depthMismatch = format == FMT_OWN_DEPTH && dataType != TD_RGBA8 &&
                               dataType != TD_SBRUN && dataType != TD_DEPTH;
    if (bumpMismatch || depthMismatch) {
        if (table->close != nullptr) table->close(table);
        return tableStatus(DATATYPE_NOT_SUPPORTED);
    }
    table->sample = sampleUnset;
    status = chooseRowProcs(table);
    if (status != 0) return status;
    return initTable(table);
}
