// Tables by name for procedures.
#include "renderer/procs/ShaderTable.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "renderer/core/LibContext.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableSample.h"

namespace {

// Finds or makes a texture table for a procedure and keeps it in a cache, under the plain name or
// under a prefixed key for derived tables. getShaderTable tries the derived key, then the name,
// and takes a cache reference if a table serves as it is. Otherwise it derives one from a cached
// image or loads the file, sets the sampling, adds the table to the cache and drops its own
// reference. A derived key is allocated, so an exit that does not hand it out must free it.
// releaseShaderTable searches the same keys to drop a reference.
constexpr const char* kPrefix = "$lmr$-";
constexpr const char* kMipKind = "txr-";
constexpr const char* kBumpKind = "bmp-";

bool isImage(int32_t dataType) {
    return dataType == TD_RGBA8 || dataType == TD_RGB8;
}

bool isMipped(const Table* table) {
    return tableMipInfo(table) != nullptr || (table->flags & TBL_MIPPED) != 0;
}

// The outcome of the cache look-ups.
struct Found {
    Table* serving = nullptr; // a table that serves as it is
    const char* servingKey = nullptr;
    Table* source = nullptr; // an image to derive a table from
    ZvStatus status = 0;
};

// Looks under one key; a table of another type fails unless it may serve as
// an image source.
void lookUp(TableCache* cache, const char* key, const char* options, int32_t dataType, bool mip,
            bool imageSourceOk, Found* found) {
    // An earlier hit or error stands, so the order of the calls is the order of preference. A mere
    // source does not stop the next look-up, which may still find a table that serves.
    if (found->serving != nullptr || found->status != 0) return;
    Table* table = findCachedTable(cache, key, options);
    if (table == nullptr) return;
    if (table->dataType != dataType) {
        if (imageSourceOk && isImage(table->dataType)) {
            // The first source found is kept, so one under the derived key goes before one under
            // the plain name.
            if (found->source == nullptr) found->source = table;
            return;
        }
        // A type clash is an error, not a miss: a TD_RGB8 request that meets a TD_RGBA8 table
        // under its name ends here and the file is not read.
        found->status = tableStatus(CANT_CONVERT_DATA);
        return;
    }
    // An image without mip levels cannot serve a mip-map request, but the levels can be built from
    // it.
    if (isImage(dataType) && mip && !isMipped(table)) {
        if (found->source == nullptr) found->source = table;
        return;
    }
    found->serving = table;
    found->servingKey = key;
}

// A new memory table of the context; null on failure (status set).
Table* newMemoryTable(LibContext* context, ZvStatus* status) {
    Table* table = nullptr;
    *status = newTable(&table, context != nullptr ? &context->table : nullptr, TABLE_IN_MEMORY);
    return *status == 0 ? table : nullptr;
}

// Loads the file into a new memory table.
ZvStatus loadFile(LibContext* context, int32_t dataType, const char* name, const char* fileOptions,
                  Table** out) {
    ZvStatus status = 0;
    Table* table = newMemoryTable(context, &status);
    if (table == nullptr) return status;
    const char* searchPath =
        tableContextView(context != nullptr ? &context->table : nullptr).searchPath;
    status = createFrFile(table, dataType, name, searchPath, name, fileOptions);
    if (status != 0) {
        // The new table still belongs to this function here, and out is left unwritten.
        releaseTable(table);
        return status;
    }
    *out = table;
    return 0;
}

// A derived table made from a source by one of the pyramid builders.
using Builder = ZvStatus (*)(Table*, Table*, const char*, int32_t, const char*);
// The source stays the caller's to release, whether the build succeeds or not.
ZvStatus derive(LibContext* context, Builder build, Table* source, const char* key, Table** out) {
    ZvStatus status = 0;
    Table* table = newMemoryTable(context, &status);
    if (table == nullptr) return status;
    status = build(source, table, key, 0, nullptr);
    if (status != 0) {
        releaseTable(table);
        return status;
    }
    *out = table;
    return 0;
}

} // namespace

char* shaderTableKey(const char* kind, const char* name) {
    // The 1 is for the closing null: kind "txr-" and name "a.tif" give "$lmr$-txr-a.tif", 6 + 4 +
    // 5 + 1 = 16 bytes.
    const size_t length = std::strlen(kPrefix) + std::strlen(kind) + std::strlen(name) + 1;
    auto* key = static_cast<char*>(procAlloc(length));
    if (key == nullptr) return nullptr;
    std::snprintf(key, length, "%s%s%s", kPrefix, kind, name);
    return key;
}

void freeShaderTableKey(const char* key, const char* name) {
    // The addresses are compared, not the texts: a key that is the name pointer itself was never
    // allocated here.
    if (key != nullptr && key != name) procFree(const_cast<char*>(key));
}

ZvStatus getShaderTable(Table** outTable, const char** outKey, const char* name,
                        const char* options, TableCache* cache, LibContext* context,
                        int32_t dataType, int32_t onFile, int32_t sampleType, int32_t deriveFlags,
                        const char* fileOptions) {
    *outTable = nullptr;
    *outKey = nullptr;
    if (onFile != 0) return tableStatus(NEEDS_MEM_RESIDENT);
    if (name == nullptr || name[0] == '\0' || cache == nullptr) return tableStatus(INFO_MISSING);

    const bool bump = dataType == TD_BUMP;
    // This must come before mip is worked out, so that a bump request without a sample type is
    // looked up and sampled as mip-mapped.
    if (bump && sampleType == SAMPLE_NONE) sampleType = SAMPLE_MIPMAP;
    const bool mip = sampleType == SAMPLE_MIPMAP;
    char* mipKey = nullptr;
    char* bumpKey = nullptr;
    if (isImage(dataType) && mip) {
        mipKey = shaderTableKey(kMipKind, name);
        if (mipKey == nullptr) return tableStatus(NO_MEMORY);
    } else if (bump) {
        bumpKey = shaderTableKey(kBumpKind, name);
        if (bumpKey == nullptr) return tableStatus(NO_MEMORY);
    }
    // At most one of the two keys exists, so this pointer is enough to free either; it is null for
    // a plain request.
    char* derivedKey = mipKey != nullptr ? mipKey : bumpKey;

    // The cache first.
    Found found;
    if (derivedKey != nullptr) lookUp(cache, derivedKey, options, dataType, mip, bump, &found);
    lookUp(cache, name, options, dataType, mip, bump, &found);
    if (found.status != 0) {
        procFree(derivedKey);
        return found.status;
    }
    if (found.serving != nullptr) {
        // The reference is taken under the key that was hit, which is also the key the caller gets
        // for the later release.
        const ZvStatus status = refCachedTable(cache, found.servingKey, options);
        if (status != 0) {
            procFree(derivedKey);
            return status;
        }
        *outTable = found.serving;
        *outKey = found.servingKey;
        if (found.servingKey != derivedKey) procFree(derivedKey);
        return 0;
    }

    // A new table: derived from a cached image, or read from the file.
    Table* table = nullptr;
    const char* key = name;
    ZvStatus status = 0;
    if (isImage(dataType)) {
        // For an image request lookUp sets a source only when mip is true, so mipKey is not null
        // here.
        if (found.source != nullptr) {
            status = derive(context, img2txr, found.source, mipKey, &table);
            key = mipKey;
        } else {
            status = loadFile(context, dataType, name, fileOptions, &table);
            if (status == 0 && mip && !isMipped(table)) {
                Table* mipped = nullptr;
                // The levels replace the loaded image under the plain name, and key stays name. A
                // later mip-map request misses mipKey and then finds this table by name.
                status = derive(context, img2txr, table, name, &mipped);
                releaseTable(table);
                table = status == 0 ? mipped : nullptr;
            }
        }
    } else if (bump) {
        if (found.source != nullptr) {
            status = derive(context, img2bmp, found.source, bumpKey, &table);
            key = bumpKey;
        } else if ((deriveFlags & SHADER_TABLE_DERIVE_BUMP) != 0) {
            Table* image = nullptr;
            status = loadFile(context, TD_RGB8, name, fileOptions, &image);
            if (status == 0) {
                status = derive(context, img2bmp, image, bumpKey, &table);
                // The image was only a step towards the bump table and goes in either case; it is
                // not cached.
                releaseTable(image);
            }
            key = bumpKey;
        } else {
            status = loadFile(context, TD_BUMP, name, fileOptions, &table);
        }
    } else {
        status = loadFile(context, dataType, name, fileOptions, &table);
    }
    // The sampling is set before the table enters the cache, so a failure here leaves no entry
    // behind.
    if (status == 0) status = setSample(table, sampleType, nullptr);
    if (status == 0) status = addCachedTable(cache, key, options, table);
    // The creating reference goes on success and on failure. After success the cache's reference
    // keeps the table alive for the caller; after a failure the new table is given up.
    if (table != nullptr) releaseTable(table);
    if (status != 0) {
        procFree(derivedKey);
        return status;
    }
    *outTable = table;
    *outKey = key;
    // When the table was stored under the plain name, the derived key was not handed out and has
    // no other owner.
    if (key != derivedKey) procFree(derivedKey);
    return 0;
}

ZvStatus releaseShaderTable(const char* key, const char* options, TableCache* cache) {
    if (key == nullptr || cache == nullptr) return FAILURE;
    // A key that getShaderTable returned is normally found here; the loop below serves callers
    // that pass the plain name of a derived table.
    if (findCachedTable(cache, key, options) != nullptr)
        return releaseCachedTable(cache, key, options);
    for (const char* kind : {kBumpKind, kMipKind}) {
        char* derived = shaderTableKey(kind, key);
        if (derived == nullptr) return tableStatus(NO_MEMORY);
        ZvStatus status = FAILURE;
        if (findCachedTable(cache, derived, options) != nullptr)
            status = releaseCachedTable(cache, derived, options);
        procFree(derived);
        // FAILURE lets the loop try the next kind; another status, 0 included, is the final
        // answer, so at most one reference is dropped.
        if (status != FAILURE) return status;
    }
    return FAILURE;
}
