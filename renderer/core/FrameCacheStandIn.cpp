// Stand-in table caches until the texture tables join this branch.
#include "renderer/core/FrameCache.h"

#include "renderer/system/ZbMemory.h"

// Provides table caches that hold nothing: creating one allocates it and zeroes its count,
// destroying one frees it, and merging only checks that both caches are there.
struct TableCache {
    int32_t entries;
};

ZvStatus newTableCache(TableCache** cache) {
    *cache = static_cast<TableCache*>(allocBytes(sizeof(TableCache)));
    if (*cache == nullptr) return TABLE_ERROR | NO_MEMORY;
    (*cache)->entries = 0;
    return 0;
}

ZvStatus destroyTableCache(TableCache* cache) {
    freeBytes(cache);
    return 0;
}

ZvStatus mergeTableCache(TableCache* from, TableCache* into) {
    if (from == nullptr || into == nullptr) return TABLE_ERROR | FAILURE;
    return 0;
}
