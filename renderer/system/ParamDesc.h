// Option tables and their parser: blank-separated name=value pairs stored at
// the destinations of a table of named, typed entries.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// One option; a table ends with an entry whose name is null.
struct ParamDesc {
    const char* name;  // compared byte for byte
    void* destination; // filled in by the table's user before parsing
    int16_t type;      // ParamType
    int16_t second;    // 1 in every table; not read
};

// Parses the text into the table's destinations: 0, or TABLE_ERROR | NO_MEMORY.
// Unknown names, tokens without "=" and unhandled codes are ignored; later
// tokens overwrite earlier ones for the same name.
ZvStatus parseOptions(const ParamDesc* table, const char* text);
