// The state of the renderer's own texture format. Memory pyramids and depth
// maps keep their level directory and depth block in it too; the file side of
// the format (header bytes, row stream, row readers and writers) fills the
// remaining fields.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

struct Stream;

constexpr int32_t OWN_HEADER_SIZE = 1024;
constexpr int32_t OWN_MAGIC = 0xE880;

struct OwnFormatState {
    unsigned char header[OWN_HEADER_SIZE]; // header image as read or to be written
    int16_t typeCode;                      // file type code of the header
    DepthInfo depth;                       // depth block of a depth map
    MipInfo mip;                           // level directory of a pyramid
    MipInfo* fileDirectory;                // file copy of an RGB8 pyramid's directory, owned
    char* fileName;                        // owned copies
    char* searchPath;
    char* options;
    int32_t fd;            // file descriptor; 0 when none
    Stream* rowStream;     // the file's buffered byte stream, owned
    bool streamWrites;     // the stream writes (else it reads)
    int32_t mode;          // open mode with 0x8000 added
    int32_t position;      // current file position
    int32_t texelsPassed;  // texels passed so far in a run-length file
    int32_t* runRowStarts; // offset of the first run of each row reached, owned
    int32_t rowsIndexed;   // rows of runRowStarts filled
    int32_t runLeft;       // remainder of a partly used run
    uint8_t runColour[4];  // and its colour
};

// The own format's open: makes the state and, for a memory pyramid or depth
// map, its directory or depth block; a file table also gets its file.
ZvStatus ownOpen(Table* table, const char* searchPath, const char* fileName, int32_t mode,
                 const char* options);

// Frees the state and clears formatState; a missing state answers 0.
ZvStatus ownClose(Table* table);

// The own file's type code of a format index or organisation.
int16_t ownTypeCode(int32_t format);
