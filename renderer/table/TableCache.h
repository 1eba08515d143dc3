// Table caches: open tables shared by name and option text, with a count of
// the users of each entry; and the header query of a table file.
// Defined in StatsTable.cpp and TableCache.cpp.
#pragma once

#include <cstdint>

#include "renderer/system/BlockMgr.h"
#include "renderer/table/Table.h"

struct TableCacheNode {
    char* name;    // owned copy
    char* options; // owned copy, or null
    Table* table;  // one reference held
    int32_t count; // users of the entry
    TableCacheNode* next;
};

using TableNameCompare = int (*)(const char* a, const char* b);

// Not reference-counted itself; entries newest first.
struct TableCache {
    TableNameCompare compare; // byte-wise, -1, 0 or 1
    int16_t matchMode;        // 1: equal texts compare 0
    TableCacheNode* entries;
    BlockMgr* nodePool; // 20 nodes first, 20 more at a time
    TableCacheNode* cursor;
};

ZvStatus newTableCache(TableCache** cache);
ZvStatus destroyTableCache(TableCache* cache);

// The newest entry of the key, without a reference; null when none.
Table* findCachedTable(TableCache* cache, const char* name, const char* options);
ZvStatus refCachedTable(TableCache* cache, const char* name, const char* options);
ZvStatus addCachedTable(TableCache* cache, const char* name, const char* options, Table* table);
ZvStatus releaseCachedTable(TableCache* cache, const char* name, const char* options);
ZvStatus mergeTableCache(TableCache* from, TableCache* into);

// The walk over entry names.
int32_t countCachedTables(const TableCache* cache);
void rewindTableCache(TableCache* cache);
const char* nextCachedTableName(TableCache* cache);

// What statsTable answers of a table file.
struct TableStats {
    int32_t format;
    int32_t flags;
    int32_t dimensions;
    int32_t resolution[2];
    int32_t aspect[2];
};

// Opens the file only to read its header.
ZvStatus statsTable(const char* searchPath, const char* fileName, TableContext* context,
                    TableStats* stats, char* nameBuffer, int32_t nameSize, const char* options);
