// The texture tables' own part of a library context: the texture search path
// and the constant tables of data types and file formats. The library context
// embeds one; a table made without a context, or a context whose pointers are
// null, uses this module's constant tables. The counts never pass the sizes
// of the constant tables.
// Defined in SearchPath.cpp and TableContext.cpp.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Table;

// A format's install procedure puts its operations into the table.
using TableInstallProc = ZvStatus (*)(Table* table);
// A format's detect procedure answers non-zero when the file is of its kind.
using TableDetectProc = int32_t (*)(const char* searchPath, const char* fileName);

constexpr int32_t TABLE_FORMAT_COUNT = 13;

// The program's constant tables.
extern const int32_t kTableElementSizes[];
extern const int32_t kTableFormatDimensions[];
extern const TableInstallProc kTableInstallProcs[];
extern const TableDetectProc kTableDetectProcs[];

struct TableContext {
    char* searchPath;                     // texture search path (counted); null at creation
    int32_t dataTypeCount;                // 12
    int32_t fileFormatCount;              // 13
    const int32_t* elementSizes;          // bytes per texel by texture data type
    const int32_t* dimensions;            // dimensions minus 1 by file format
    const TableInstallProc* installProcs; // install procedures by file format
    const TableDetectProc* detectProcs;   // detect procedures by file format
};

// Points a table context at the constant tables: no search path, the counts
// 12 and 13.
void initTableContext(TableContext* context);

// The table context as used, with the constant tables where it has none.
struct TableContextView {
    const char* searchPath;
    int32_t dataTypeCount;
    int32_t formatCount;
    const int32_t* elementSizes;
    const int32_t* dimensions;
    const TableInstallProc* installProcs;
    const TableDetectProc* detectProcs;
};
TableContextView tableContextView(const TableContext* context);

// Search path of the context.
ZvStatus setSearchPath(TableContext* context, const char* text);
ZvStatus freeSearchPath(TableContext* context);
