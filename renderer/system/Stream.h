// A buffered byte stream over a file descriptor or a memory block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/system/ObjectHeader.h"

// Stream flags.
constexpr int32_t STREAM_MEMORY = 0x1;
constexpr int32_t STREAM_DIRECT = 0x2;
constexpr int32_t STREAM_ERROR = 0x4;
constexpr int32_t STREAM_END = 0x8;
constexpr int32_t STREAM_READ = 0x10;
constexpr int32_t STREAM_WRITE = 0x20;
constexpr int32_t STREAM_OWNS_BUFFER = 0x40;

// A writing stream holds cursor - buffer bytes with `available` bytes of room;
// a reading stream holds `available` unread bytes from the cursor on.
struct Stream {
    ObjectHeader header; // destroy = freeStream
    int32_t flags;
    unsigned char* buffer;
    unsigned char* cursor;
    int32_t bufferSize;
    int32_t available;
    int32_t directThreshold; // larger transfers bypass the buffer on direct streams
    int32_t descriptor;
    void* reserved;   // null
    int32_t position; // bytes passed through
};

// A stream over a descriptor with a counted buffer of size bytes; null for
// descriptor -1, a size below 1 or a mode without STREAM_READ or STREAM_WRITE.
Stream* newFdStream(int descriptor, int32_t size, int32_t mode);

// A stream over a memory block (allocated and owned when block is null).
Stream* newMemStream(void* block, int32_t size, int32_t mode);

// Writes every byte still buffered by a writing stream, frees an owned buffer
// and the record; null is ignored. Answers the write status.
ZvStatus freeStream(Stream* stream);

// Writes the buffered bytes in whole 4-byte words; 0 to 3 bytes stay buffered.
// STREAM_FLUSH_FAILED on an error, end, a stream that is not writing or a
// failed write.
ZvStatus flushStream(Stream* stream);

// The write position for n bytes (which then count as buffered), or null for
// n 0 and when they cannot be made to fit.
unsigned char* reserveStream(Stream* stream, int32_t n);

// Stores n bytes; STREAM_STORE_FAILED for n 0 and on a failure.
ZvStatus storeStream(Stream* stream, const void* data, int32_t n);

// n contiguous unread bytes, reading more when needed; null at the end, on an
// error, and for n larger than the buffer.
const unsigned char* fetchStream(Stream* stream, int32_t n);

// Copies n bytes out; STREAM_FETCH_FAILED when they cannot be had.
ZvStatus readStream(Stream* stream, void* target, int32_t n);

// Moves to offset from the start (whence 0) or from here (1); answers the new
// position or -1. Standard input and output move forward only.
int32_t seekStream(Stream* stream, int32_t offset, int whence);

// Moves n bytes from one stream to another; STREAM_COPY_FAILED on a failure.
ZvStatus copyStream(Stream* from, Stream* to, int32_t n);

// The slow paths of reading and writing one byte: the next byte or -1, and
// the byte written or -1.
int streamFill(Stream* stream);
int streamFlushPut(Stream* stream, int byte);
