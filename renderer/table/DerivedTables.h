// Tables made from other tables: mip and bump pyramids, copies between
// tables of any access, and memory copies of table files.
// Defined in TableCopy.cpp and TableOpUtil.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

// Parses the builder options and creates the pyramid destination with its
// level 0; answers 0 and sets nothing up for a source without texels.
ZvStatus setupMipTable(Table* source, Table* destination, const char* name, int32_t mode,
                       const char* options, int32_t dataType, int32_t organisation, int32_t* levels,
                       int32_t* repeat, int32_t* minDim);

// An RGBA8 or RGB8 mip pyramid of the source: 2 x 2 boxes down, then a 1 x 1 mean.
ZvStatus img2txr(Table* source, Table* destination, const char* name, int32_t mode,
                 const char* options);

// A pyramid of bump slopes from the source's heights (R + G + B) / 765.
ZvStatus img2bmp(Table* source, Table* destination, const char* name, int32_t mode,
                 const char* options);

// Copies the source's attributes (directory, depth block, resolution, aspect,
// alpha flags) into the destination; answers 0.
ZvStatus copyTableInfo(const Table* source, Table* destination);

// Copies every texel (and every level of two pyramids) of the source into the destination.
ZvStatus copyTable(Table* source, Table* destination, const char* options);

// Fills a memory table made by newTable with the texels of a table file.
ZvStatus createFrFile(Table* table, int32_t dataType, const char* name, const char* searchPath,
                      const char* fileName, const char* options);
