// What the texture tables read of a library context: the texture search path
// and the constant tables of data types and file formats that the context
// points at. A context that points at none (or a table made without a
// context) uses this module's constant tables.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;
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

// Points the table part of a context at the constant tables: no search path,
// the counts 12 and 13.
void initTableContext(LibContext* context);

// The table part of the context, with the constant tables where it has none.
struct TableContextView {
    const char* searchPath;
    int32_t dataTypeCount;
    int32_t formatCount;
    const int32_t* elementSizes;
    const int32_t* dimensions;
    const TableInstallProc* installProcs;
    const TableDetectProc* detectProcs;
};
TableContextView tableContextView(const LibContext* context);

// Search path of the context.
ZvStatus setSearchPath(LibContext* context, const char* text);
ZvStatus freeSearchPath(LibContext* context);
