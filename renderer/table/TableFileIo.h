// Positioned reads and writes of a format's file through a buffered byte
// stream: every transfer is whole or fails, and the file position is kept by
// the stream.
#pragma once

#include <cstdint>

#include "renderer/system/Stream.h"
#include "renderer/system/ZvStatus.h"

// A stream over the descriptor for reading or writing; null when none can be made.
Stream* openTableStream(int32_t fd, bool writing);

// Moves the stream to the offset; SEEK_ERROR with the table category on failure.
ZvStatus seekTableStream(Stream* stream, int64_t offset);

// Exactly n bytes from the current position; READ_ERROR when fewer are there.
ZvStatus readTableBytes(Stream* stream, void* target, int64_t n);

// Exactly n bytes at the current position; WRITE_ERROR on a failure.
ZvStatus writeTableBytes(Stream* stream, const void* data, int64_t n);

// Pushes every buffered byte of a writing stream into the file.
ZvStatus drainTableStream(Stream* stream);

// The stream's position in the file.
int64_t tableStreamPosition(const Stream* stream);
