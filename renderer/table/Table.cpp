// Making, finishing, flushing and freeing texture tables.
#include "renderer/table/Table.h"

#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

ZvStatus destroyTableRecord(ObjectHeader* record) {
    return destroyTable(reinterpret_cast<Table*>(record));
}

} // namespace

// A bare table: one holder, nothing set up.
ZvStatus newTable(Table** table, TableContext* context, int32_t access) {
    auto* made = static_cast<Table*>(allocBytes(sizeof(Table)));
    *table = made;
    if (made == nullptr) return tableStatus(NO_MEMORY);
    std::memset(made, 0, sizeof(Table));
    made->header.refCount = 1;
    made->header.destroy = destroyTableRecord;
    made->context = context;
    made->access = access;
    made->format = -1;
    made->sampleType = SAMPLE_NONE;
    return 0;
}

ZvStatus releaseTable(Table* table) {
    if (table == nullptr) return 0;
    return releaseObject(&table->header);
}

// Rows still buffered by the format are pushed out once rows were written.
ZvStatus finishTableRows(Table* table) {
    if (table == nullptr) return 0;
    if (table->finish != nullptr && (table->flags & TBL_ROWS_WRITTEN) != 0)
        return table->finish(table);
    return 0;
}

// Writers call this once all rows are in: pending rows, then the file header.
ZvStatus flushTable(Table* table) {
    if (table == nullptr) return 0;
    const ZvStatus status = finishTableRows(table);
    if (status != 0) return status;
    if (table->writeHeader != nullptr) return table->writeHeader(table);
    return 0;
}

// The last release: rows finished, texels freed, the format closed, then the
// record. A failing close is answered, but the record is freed all the same,
// since nobody holds it any more.
ZvStatus destroyTable(Table* table) {
    if (table == nullptr) return 0;
    ZvStatus status = finishTableRows(table);
    if (table->data != nullptr) {
        if ((table->flags & TBL_MIPPED) != 0 && table->access == TABLE_IN_MEMORY)
            freeMipData(table);
        freeBytes(table->data);
        table->data = nullptr;
    }
    if (table->close != nullptr) {
        const ZvStatus closed = table->close(table);
        if (closed != 0) status = closed;
    }
    freeBytes(table->name);
    freeBytes(table->runIndex);
    freeBytes(table);
    return status;
}
