// The table context and the constant tables it points at.
#include "renderer/table/TableContext.h"

#include "renderer/table/Table.h"

// Bytes per element of every data type.
const int32_t kTableElementSizes[TD_COUNT] = {4, 8, 6, 1, 2, 4, 4, 8, 8, 4, 8, 3};

// Dimensions minus one of every file format: 5 and 6 are one-dimensional.
const int32_t kTableFormatDimensions[TABLE_FORMAT_COUNT] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1};

void initTableContext(TableContext* context) {
    context->searchPath = nullptr;
    context->dataTypeCount = TD_COUNT;
    context->fileFormatCount = TABLE_FORMAT_COUNT;
    context->elementSizes = kTableElementSizes;
    context->dimensions = kTableFormatDimensions;
    context->installProcs = kTableInstallProcs;
    context->detectProcs = kTableDetectProcs;
}

// The counts never pass the constant tables' sizes, so indexes checked against
// them stay inside whichever tables are in use.
TableContextView tableContextView(const TableContext* context) {
    TableContextView view = {nullptr,
                             TD_COUNT,
                             TABLE_FORMAT_COUNT,
                             kTableElementSizes,
                             kTableFormatDimensions,
                             kTableInstallProcs,
                             kTableDetectProcs};
    if (context == nullptr) return view;
    view.searchPath = context->searchPath;
    if (context->elementSizes != nullptr) {
        view.elementSizes = context->elementSizes;
        if (context->dataTypeCount >= 0 && context->dataTypeCount < TD_COUNT)
            view.dataTypeCount = context->dataTypeCount;
    }
    if (context->dimensions != nullptr) view.dimensions = context->dimensions;
    // The format count goes with the context's own install table.
    if (context->installProcs != nullptr) {
        view.installProcs = context->installProcs;
        if (context->fileFormatCount >= 0 && context->fileFormatCount < TABLE_FORMAT_COUNT)
            view.formatCount = context->fileFormatCount;
    }
    if (context->detectProcs != nullptr) view.detectProcs = context->detectProcs;
    return view;
}
