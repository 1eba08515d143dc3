// The texture search path of a library context: directories separated by
// blanks, tried in order after the plain file name.
#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableText.h"

// The old path goes; a null text leaves none.
ZvStatus setSearchPath(TableContext* context, const char* text) {
    freeSearchPath(context);
    if (text == nullptr) return 0;
    context->searchPath = copyTableText(text);
    if (context->searchPath == nullptr) return tableStatus(NO_MEMORY);
    return 0;
}

ZvStatus freeSearchPath(TableContext* context) {
    freeBytes(context->searchPath);
    context->searchPath = nullptr;
    return 0;
}
