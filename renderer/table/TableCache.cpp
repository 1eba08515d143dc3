// Table caches: entries keyed by name and option text, newest first, their
// nodes from a pool.
#include "renderer/table/TableCache.h"

#include <cstring>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableText.h"

namespace {

constexpr int32_t kNodesFirst = 20;
constexpr int32_t kNodesMore = 20;

int compareBytes(const char* a, const char* b) {
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Null options and "" are different keys.
bool matches(const TableCache* cache, const TableCacheNode* node, const char* name,
             const char* options) {
    if (cache->compare(node->name, name) != 0) return false;
    if (node->options == nullptr || options == nullptr) return node->options == options;
    return cache->compare(node->options, options) == 0;
}

TableCacheNode* findNode(const TableCache* cache, const char* name, const char* options,
                         TableCacheNode** previous) {
    TableCacheNode* before = nullptr;
    for (TableCacheNode* node = cache->entries; node != nullptr; node = node->next) {
        if (matches(cache, node, name, options)) {
            if (previous != nullptr) *previous = before;
            return node;
        }
        before = node;
    }
    return nullptr;
}

// Unlinks the node, gives back its table reference, texts and block.
ZvStatus dropNode(TableCache* cache, TableCacheNode* node, TableCacheNode* previous) {
    if (previous != nullptr)
        previous->next = node->next;
    else
        cache->entries = node->next;
    if (cache->cursor == node) cache->cursor = node->next;
    const ZvStatus status = releaseTable(node->table);
    freeBytes(node->name);
    freeBytes(node->options);
    putBlock(cache->nodePool, node);
    return status;
}

// One user fewer; the entry goes at 0.
ZvStatus releaseNode(TableCache* cache, TableCacheNode* node, TableCacheNode* previous) {
    if (--node->count > 0) return 0;
    return dropNode(cache, node, previous);
}

} // namespace

ZvStatus newTableCache(TableCache** cache) {
    auto* made = static_cast<TableCache*>(allocBytes(sizeof(TableCache)));
    *cache = made;
    if (made == nullptr) return tableStatus(NO_MEMORY);
    made->compare = compareBytes;
    made->matchMode = 1;
    made->entries = nullptr;
    made->cursor = nullptr;
    made->nodePool = newBlockMgr(sizeof(TableCacheNode), kNodesFirst, kNodesMore);
    if (made->nodePool == nullptr) {
        freeBytes(made);
        *cache = nullptr;
        return tableStatus(NO_MEMORY);
    }
    return 0;
}

// Every entry goes, however many users it still has, so each table loses the
// cache's reference (and a table held only here is finished and closed). The
// first failing release is answered after all entries are gone.
ZvStatus destroyTableCache(TableCache* cache) {
    if (cache == nullptr) return 0;
    ZvStatus status = 0;
    while (cache->entries != nullptr) {
        const ZvStatus dropped = dropNode(cache, cache->entries, nullptr);
        if (status == 0) status = dropped;
    }
    freeBlockMgr(cache->nodePool);
    freeBytes(cache);
    return status;
}

Table* findCachedTable(TableCache* cache, const char* name, const char* options) {
    if (cache == nullptr || name == nullptr) return nullptr;
    TableCacheNode* node = findNode(cache, name, options, nullptr);
    return node != nullptr ? node->table : nullptr;
}

ZvStatus refCachedTable(TableCache* cache, const char* name, const char* options) {
    if (cache == nullptr || name == nullptr) return 1;
    TableCacheNode* node = findNode(cache, name, options, nullptr);
    if (node == nullptr) return tableStatus(FAILURE);
    ++node->count;
    return 0;
}

// The new table is taken before an old entry of the key is released, so
// adding the table an entry already holds never frees it on the way.
ZvStatus addCachedTable(TableCache* cache, const char* name, const char* options, Table* table) {
    if (cache == nullptr || name == nullptr || table == nullptr) return tableStatus(FAILURE);
    takeObject(&table->header);
    TableCacheNode* previous = nullptr;
    TableCacheNode* old = findNode(cache, name, options, &previous);
    if (old != nullptr) {
        const ZvStatus status = releaseNode(cache, old, previous);
        if (status != 0) {
            releaseTable(table);
            return status;
        }
    }
    auto* node = static_cast<TableCacheNode*>(getBlock(cache->nodePool));
    if (node == nullptr) {
        releaseTable(table);
        return tableStatus(NO_MEMORY);
    }
    node->name = copyTableText(name);
    node->options = copyTableText(options);
    if (node->name == nullptr || (options != nullptr && node->options == nullptr)) {
        freeBytes(node->name);
        freeBytes(node->options);
        putBlock(cache->nodePool, node);
        releaseTable(table);
        return tableStatus(NO_MEMORY);
    }
    node->table = table;
    node->count = 1;
    node->next = cache->entries;
    cache->entries = node;
    return 0;
}

ZvStatus releaseCachedTable(TableCache* cache, const char* name, const char* options) {
    if (cache == nullptr || name == nullptr) return tableStatus(FAILURE);
    TableCacheNode* previous = nullptr;
    TableCacheNode* node = findNode(cache, name, options, &previous);
    if (node == nullptr) return tableStatus(FAILURE);
    return releaseNode(cache, node, previous);
}

// A cache merged into itself would release the entries it walks: refused.
ZvStatus mergeTableCache(TableCache* from, TableCache* into) {
    if (from == nullptr || into == nullptr || from == into) return tableStatus(FAILURE);
    for (TableCacheNode* node = from->entries; node != nullptr; node = node->next) {
        const ZvStatus status = addCachedTable(into, node->name, node->options, node->table);
        if (status != 0) return status;
    }
    return 0;
}

// The name walk of the scene packet writer.
int32_t countCachedTables(const TableCache* cache) {
    if (cache == nullptr) return 0;
    int32_t n = 0;
    for (const TableCacheNode* node = cache->entries; node != nullptr; node = node->next)
        ++n;
    return n;
}

void rewindTableCache(TableCache* cache) {
    if (cache != nullptr) cache->cursor = cache->entries;
}

const char* nextCachedTableName(TableCache* cache) {
    if (cache == nullptr || cache->cursor == nullptr) return nullptr;
    const char* name = cache->cursor->name;
    cache->cursor = cache->cursor->next;
    return name;
}
