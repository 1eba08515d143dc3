// Tables of the texture-reading procedures.
#include "renderer/procs/TextureProc.h"

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ShaderTable.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

// Null for a Proc without an owner, so callers must cope with having no cache.
TableCache* frameCache(const Proc* proc) {
    return proc->owner != nullptr ? proc->owner->frameCache : nullptr;
}

} // namespace

// The result points into the caller's own text, so it lasts only as long as that buffer.
const char* tableOptions(const char* properties) {
    return properties != nullptr && properties[0] != '\0' ? properties : nullptr;
}

// The facts are reset first, so a failed probe leaves no flags and -1 for both types.
ZvStatus probeTable(const Proc* proc, const char* name, const char* options, TableFacts* facts) {
    facts->flags = 0;
    facts->dataType = -1;
    facts->format = -1;
    if (name == nullptr || name[0] == '\0') return tableStatus(INFO_MISSING);
    TableCache* cache = frameCache(proc);
    const Table* cached = cache != nullptr ? findCachedTable(cache, name, options) : nullptr;
    if (cached != nullptr) {
        facts->flags = cached->flags;
        // Mip levels are marked in the facts only; the cached table's own flags stay as they are.
        if (tableMipInfo(cached) != nullptr) facts->flags |= TBL_MIPPED;
        facts->dataType = cached->dataType;
        return 0;
    }
    LibContext* context = globalsLibContext(proc->owner);
    TableContext* tables = context != nullptr ? &context->table : nullptr;
    TableStats stats{};
    char found[1025];
    const ZvStatus status = statsTable(tableContextView(tables).searchPath, name, tables, &stats,
                                       found, int32_t(sizeof found), options);
    if (status != 0) return status;
    facts->flags = uint32_t(stats.flags);
    facts->format = stats.format;
    return 0;
}

// The earlier table goes back first, so held must be zeroed or filled by an earlier call, and it
// ends up empty if taking the new one fails.
ZvStatus takeTable(const Proc* proc, HeldTable* held, const char* name, const char* options,
                   int32_t dataType, int32_t sampleType, int32_t derive, const char* fileOptions) {
    dropTable(proc, held, name, options);
    TableCache* cache = frameCache(proc);
    const ZvStatus status = getShaderTable(&held->table, &held->key, name, options, cache,
                                           globalsLibContext(proc->owner), dataType, 0, sampleType,
                                           derive, fileOptions);
    if (status != 0) {
        held->table = nullptr;
        held->key = nullptr;
        return status;
    }
    // Set before the check below, because dropTable releases the reference only when held->cache
    // matches the frame's cache.
    held->cache = cache;
    // A cached table that nobody set up for sampling cannot serve.
    if (held->table->sample == nullptr) {
        dropTable(proc, held, name, options);
        return tableStatus(NOT_SUPPORTED);
    }
    return 0;
}

// The name must still be alive here, as it is passed along when the key is freed. All fields are
// cleared even if the release fails, so a second call releases no table.
ZvStatus dropTable(const Proc* proc, HeldTable* held, const char* name, const char* options) {
    ZvStatus status = 0;
    if (held->table != nullptr && held->cache == frameCache(proc))
        status = releaseShaderTable(held->key, options, held->cache);
    freeShaderTableKey(held->key, name);
    held->table = nullptr;
    held->key = nullptr;
    held->cache = nullptr;
    return status;
}
