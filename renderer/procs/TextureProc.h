// What the procedures that read tables share besides the lookup: their table
// in the frame cache, found in setup (or its file probed) and taken in prepare.
#pragma once

#include <cstdint>

#include "renderer/procs/Proc.h"

struct Table;
struct TableCache;

// A table a procedure holds: one cache reference, its key and the cache.
struct HeldTable {
    Table* table;
    const char* key;
    TableCache* cache;
};

// What setup learns of a named table: from the frame cache when it is
// there, else from its file's header (a failure of the probe is answered).
struct TableFacts {
    uint32_t flags;
    int32_t dataType; // -1 for a probed file
    int32_t format;   // the file format of a probed file, else -1
};
ZvStatus probeTable(const Proc* proc, const char* name, const char* options, TableFacts* facts);

// getShaderTable into the held table, giving back what it held before.
ZvStatus takeTable(const Proc* proc, HeldTable* held, const char* name, const char* options,
                   int32_t dataType, int32_t sampleType, int32_t derive, const char* fileOptions);

// Gives the held table back (to the cache it came from while that is still
// the frame's cache) and frees a derived key.
ZvStatus dropTable(const Proc* proc, HeldTable* held, const char* name, const char* options);

// The option text of a table: `properties` when not empty, else none.
const char* tableOptions(const char* properties);
