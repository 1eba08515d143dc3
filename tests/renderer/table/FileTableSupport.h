// Helpers of the file-format tests: file tables made and opened through the
// table module, whole images moved in and out, files read back as bytes, and
// little-endian byte builders for hand-made files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TableTestSupport.h"
#include "renderer/table/TableFormat.h"

using Bytes = std::vector<unsigned char>;

// A table file being made: createTable on a file table with write access.
Table* makeFileTable(TableContext* context, int32_t dataType, int32_t w, int32_t h, int32_t format,
                     const std::string& path, const char* options, ZvStatus* status);

// An existing file opened into a file table; null when OpenTable fails (status tells).
Table* openFileTable(TableContext* context, int32_t dataType, const std::string& path,
                     const char* options, ZvStatus* status, int32_t mode = TBL_MODE_READ);

// Every row written from top to bottom, or from the bottom up, then flushTable.
ZvStatus writeImage(Table* table, const Bytes& texels, bool bottomUp = false);

// Every texel of the current level read row by row from the top.
Bytes readImage(Table* table, ZvStatus* status);

Bytes fileBytes(const std::string& path);

void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);

// The output of a shell command (for the image tool).
std::string commandOutput(const std::string& command);
