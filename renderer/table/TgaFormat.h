// The TGA file format of the texture tables: its state, the pixel coding of
// each image type and depth, and the operations its install registers.
// Defined in TGAGet.cpp, TGAHeader.cpp and TGAPut.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

struct Stream;

constexpr int32_t TGA_HEADER_SIZE = 18;
constexpr int32_t TGA_CACHE_ROWS = 10;

// Where a row of a run-length image starts: its file offset and the packet
// that may reach into it from the row before.
struct TgaRowStart {
    int64_t offset;
    int32_t packetLeft;
    int32_t packetRun;
    unsigned char packetPixel[4];
};

struct TgaState {
    // Header fields.
    int32_t idLength;
    int32_t mapType;
    int32_t imageType;
    int32_t mapFirst;
    int32_t mapLength;
    int32_t mapEntrySize;
    int32_t width;
    int32_t height;
    int32_t pixelDepth;
    int32_t descriptor;
    // Owned copies and the file.
    char* fileName;
    char* searchPath;
    char* options;
    int32_t fd;
    int32_t mode;
    Stream* stream;
    // Kind of image.
    bool mapped;
    bool grey;
    bool runLength;
    bool topOrigin;
    int32_t pixelBytes;
    // Packet state of a run-length image.
    int32_t packetLeft;
    int32_t packetRun;
    unsigned char packetPixel[4];
    int64_t pixelsPassed; // pixels written so far in file order
    int64_t dataStart;
    char* idText;
    unsigned char* colourMap;
    int32_t mapBytes;
    // Row index of a run-length image: the starts of file rows 0 to rowsIndexed - 1.
    TgaRowStart* rowIndex;
    int32_t rowsIndexed;
    // Decoded rows (RGBA, file order) from cacheFirst on; -1 while empty.
    unsigned char* cache;
    int32_t cacheRows;
    int32_t cacheFirst;
    int32_t cacheCount;
    unsigned char* rowBytes; // one row of file bytes, for raw reads and for writing
};

// The format's operations.
ZvStatus tgaOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options);
ZvStatus tgaReadHeader(Table* table);
ZvStatus tgaWriteHeader(Table* table);
ZvStatus tgaClose(Table* table);
ZvStatus tgaFinish(Table* table);
ZvStatus tgaReadRows(Table* table, const RowPos* position, int32_t count, int32_t* delivered,
                     void* buffer);
ZvStatus tgaWriteRGBA(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer);
ZvStatus tgaWriteRGB(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                     const void* buffer);
ZvStatus tgaWriteRuns(Table* table, const RowPos* position, int32_t count, int32_t* taken,
                      const void* buffer);

// Pixel coding: one file pixel into R, G, B, A by the image's kind and depth
// (colour-map indexes outside the map give opaque black), and R, G, B, A into
// the bytes of a written pixel of the given depth.
void tgaDecodePixel(const TgaState* state, const unsigned char* pixel, unsigned char* rgba);
void tgaEncodePixel(int32_t depth, const unsigned char* rgba, unsigned char* pixel);

// Packs count pixels of `bytes` bytes each into run-length packets of at most
// 128 pixels; answers the bytes made (at most count x (bytes + 1)).
int32_t tgaPackPixels(const unsigned char* pixels, int32_t count, int32_t bytes,
                      unsigned char* out);
