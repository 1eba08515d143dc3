// The file side of the renderer's own texture format: header image, level
// directory, byte order, and the row readers and writers of every data type.
// Defined in OwnFile.cpp and OwnRows.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/OwnFormat.h"

constexpr int32_t OWN_DIRECTORY_OFFSET = 1024;
constexpr int32_t OWN_DIRECTORY_SIZE = 132;
constexpr int32_t OWN_TEXELS_OFFSET = 1156;
constexpr int32_t OWN_NAME_OFFSET = 6;
constexpr int32_t OWN_NAME_SIZE = 128;

// Bytes per texel in the file of a type code; 0 for an unknown code.
int32_t ownTexelBytes(int32_t typeCode);

// Swaps the header image's fields between the two byte orders, in place.
void swapOwnHeader(unsigned char* header);

// The level directory: 132 bytes into a directory, checked (1 to 15 levels,
// positive sizes, offsets not negative) and the other way round.
ZvStatus decodeOwnDirectory(const unsigned char* bytes, bool swapped, MipInfo* mip);
void encodeOwnDirectory(const MipInfo* mip, bool swapped, unsigned char* bytes);

// The depth block of the header image, both ways.
void decodeOwnDepth(const unsigned char* header, DepthInfo* depth);
void encodeOwnDepth(const DepthInfo* depth, unsigned char* header);

// Offsets of every level recomputed at the given bytes per texel; false
// when the pyramid passes the 32-bit range.
bool layOutOwnLevels(MipInfo* mip, int32_t texelBytes);

// The file side of open and close, called by ownOpen and ownClose.
ZvStatus ownOpenFile(Table* table, OwnFormatState* state, const char* searchPath,
                     const char* fileName, int32_t mode);
void ownCloseFile(OwnFormatState* state);

// The format's operations.
ZvStatus ownReadHeader(Table* table);
ZvStatus ownWriteHeader(Table* table);
ZvStatus ownFinish(Table* table);

// The stream positioned at an offset for reading or writing.
ZvStatus ownReach(OwnFormatState* state, int64_t offset, bool writing);

// Row transfers by the table's data type.
ZvStatus ownReadRGBA(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownReadRGB(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownReadRuns(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownReadBytes(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownReadBump(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownReadDepth(Table*, const RowPos*, int32_t, int32_t*, void*);
ZvStatus ownWriteRGBA(Table*, const RowPos*, int32_t, int32_t*, const void*);
ZvStatus ownWriteRGB(Table*, const RowPos*, int32_t, int32_t*, const void*);
ZvStatus ownWriteRuns(Table*, const RowPos*, int32_t, int32_t*, const void*);
ZvStatus ownWriteBytes(Table*, const RowPos*, int32_t, int32_t*, const void*);
ZvStatus ownWriteBump(Table*, const RowPos*, int32_t, int32_t*, const void*);
ZvStatus ownWriteDepth(Table*, const RowPos*, int32_t, int32_t*, const void*);
