// A row-buffered reader and writer over a file descriptor, used by the texture
// file formats. Callers take rows through the cursor while rows are available
// and call the read or write procedure when the buffer is used up.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"

struct FileStream;

using FileStreamReadProc = unsigned char* (*)(FileStream* stream);
using FileStreamWriteProc = unsigned char* (*)(FileStream* stream, int final);
using FileStreamConverter = void (*)(unsigned char* rows, int32_t count);

struct FileStream {
    ObjectHeader header;           // destroy = freeFileStream
    int32_t rows;                  // rows the buffer holds
    unsigned char* buffer;         // rows x rowSize bytes, counted, owned
    unsigned char* cursor;         // next row slot to hand out; null after a reset
    int32_t available;             // rows still available behind the cursor
    int32_t rowSize;               // bytes per row
    int32_t rowLimit;              // rows to transfer in all; below 1: no limit
    int32_t transferred;           // rows read or written so far
    FileStreamReadProc read;       // fileStreamRead
    FileStreamWriteProc write;     // fileStreamWrite
    int32_t descriptor;            // -1 when none
    unsigned char* carry;          // a partial row left at the end of the last read
    int32_t carryCount;            // bytes of that partial row
    FileStreamConverter converter; // applied to whole rows after reading, before writing
};

// A stream with a buffer of rows x rowSize bytes and no descriptor; null when a
// size is below 1 or memory runs out.
FileStream* newFileStream(int32_t rows, int32_t rowSize);

// Replaces the buffer: BAD_BUFSIZE for a size below 1, NO_MEMORY.
ZvStatus setFileStreamBuffer(FileStream* stream, int32_t rows, int32_t rowSize);

// Frees the buffer and the record; null is ignored; answers 0.
ZvStatus freeFileStream(FileStream* stream);

// Attaches a descriptor and a row limit and forgets every buffered row.
void resetFileStream(FileStream* stream, int32_t descriptor, int32_t rowLimit);

// Fills the buffer with whole rows and answers the first; null at the end of
// the file, on an error, or when the row limit is reached.
unsigned char* fileStreamRead(FileStream* stream);

// Writes the filled rows (all of them, or for the final call those handed
// out, never more than the limit allows) and answers the next free slot;
// null for the final call and on a failed write.
unsigned char* fileStreamWrite(FileStream* stream, int final);

// The next row to read, from the buffer while rows are available.
inline unsigned char* nextReadRow(FileStream* stream) {
    if (stream->available > 0) {
        unsigned char* row = stream->cursor;
        stream->cursor += stream->rowSize;
        --stream->available;
        return row;
    }
    return stream->read(stream);
}

// The next row slot to fill, from the buffer while slots are available.
inline unsigned char* nextWriteRow(FileStream* stream) {
    if (stream->available > 0) {
        unsigned char* row = stream->cursor;
        stream->cursor += stream->rowSize;
        --stream->available;
        return row;
    }
    return stream->write(stream, 0);
}
