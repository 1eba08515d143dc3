// The BMP file format of the texture tables (read only): its state and operations.
// Defined in BMPGet.cpp and BMPHeader.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

struct Stream;

constexpr int32_t BMP_HEADER_SIZE = 54;

struct BmpState {
    // Header fields.
    int64_t fileSize;
    int64_t bitsOffset;
    int32_t infoSize;
    int32_t width;
    int32_t height;
    int32_t bitCount;
    int32_t compression;
    int64_t stride;
    unsigned char palette[256 * 4];
    int32_t paletteEntries;
    // Header prepared for writing (never used: the format does not write).
    int32_t writeDepth;
    int32_t writeCompressed;
    // The file.
    int32_t fd;
    Stream* stream;
    char* options;
    unsigned char* rowBytes;  // one file row
    unsigned char* runTexels; // one row of decoded RGBA texels
    unsigned char* indexes;   // palette indexes of the current run-length row
    // Run-length decoding: pixels decoded so far in file order (-1: lost),
    // the pending values of the current packet, and whether the last row
    // filled before its end-of-line escape (what comes up to it is dropped).
    int64_t pixelsDecoded;
    unsigned char pending[256];
    int32_t pendingCount;
    int32_t pendingAt;
    bool rowFilled;
};

ZvStatus bmpOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options);
ZvStatus bmpReadHeader(Table* table);
ZvStatus bmpWriteHeader(Table* table);
ZvStatus bmpClose(Table* table);
ZvStatus bmpReadRows(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer);
ZvStatus bmpReadRuns(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer);
ZvStatus bmpWriteRows(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer);

// The row stride in bytes of an uncompressed image: rows padded to 4 bytes.
int64_t bmpStride(int32_t bitCount, int64_t width);
