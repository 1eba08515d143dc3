// Texture tables for procedures, found by file name in the frame's table
// cache. Mip-mapped textures and bump tables made from plain images sit in
// the cache under derived keys of their own, so procedures that name the
// same image share one derived table.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;
struct Table;
struct TableCache;

// Bit of the derive argument: make a bump table from an image file.
constexpr int32_t SHADER_TABLE_DERIVE_BUMP = 1;

// A table for a procedure: 0 with *outTable (one more cache reference) and
// *outKey, the key it sits under: the name itself or a derived key in new
// memory that the caller gives back with freeShaderTableKey. Table statuses
// (TABLE_ERROR) on failure, with nothing kept.
ZvStatus getShaderTable(Table** outTable, const char** outKey, const char* name,
                        const char* options, TableCache* cache, LibContext* context,
                        int32_t dataType, int32_t onFile, int32_t sampleType, int32_t derive,
                        const char* fileOptions);

// Drops a procedure's reference: the entry (key, options), else the bump
// key of the same name, else its mip-map key; FAILURE when none exists.
ZvStatus releaseShaderTable(const char* key, const char* options, TableCache* cache);

// Frees a key that getShaderTable made (one that is not the name itself).
void freeShaderTableKey(const char* key, const char* name);

// The derived keys of a name ("txr-" or "bmp-" kind), in new memory; null
// when out of memory.
char* shaderTableKey(const char* kind, const char* name);
