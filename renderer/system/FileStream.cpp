// Row-buffered file reading and writing.
#include "renderer/system/FileStream.h"

#include <cstring>

#include "renderer/system/FdIo.h"
#include "renderer/system/ZbMemory.h"

namespace {

// The destroy procedure in the header's type.
ZvStatus destroyFileStream(ObjectHeader* record) {
    return freeFileStream(reinterpret_cast<FileStream*>(record));
}

// Rows still allowed by the limit, at most the buffer's rows.
int32_t rowsAllowed(const FileStream* stream) {
    // A limit below 1 means no limit. With a limit of 10, 8 buffer rows and 8 rows transferred, 2
    // remain; at 0 the reader stops.
    if (stream->rowLimit < 1) return stream->rows;
    const int32_t left = stream->rowLimit - stream->transferred;
    return left < stream->rows ? left : stream->rows;
}

} // namespace

// Creation: the record first, then its buffer.
FileStream* newFileStream(int32_t rows, int32_t rowSize) {
    auto* stream = reinterpret_cast<FileStream*>(newObject(sizeof(FileStream)));
    if (stream == nullptr) return nullptr;
    stream->header.destroy = destroyFileStream;
    stream->rows = 0;
    // The buffer must be null before setFileStreamBuffer runs, since that hands the old pointer to
    // freeBytes, as does freeFileStream on the failure path.
    stream->buffer = nullptr;
    stream->rowSize = 0;
    stream->read = fileStreamRead;
    stream->write = fileStreamWrite;
    stream->converter = nullptr;
    resetFileStream(stream, -1, 0);
    if (setFileStreamBuffer(stream, rows, rowSize) != 0) {
        freeFileStream(stream);
        return nullptr;
    }
    return stream;
}

// The size is checked before anything changes, and in 64 bits so it cannot wrap.
ZvStatus setFileStreamBuffer(FileStream* stream, int32_t rows, int32_t rowSize) {
    if (rows < 1 || rowSize < 1) return BAD_BUFSIZE;
    const int64_t bytes = static_cast<int64_t>(rows) * rowSize;
    if (bytes > INT32_MAX) return NO_MEMORY;
    auto* buffer = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(bytes)));
    if (buffer == nullptr) return NO_MEMORY;
    // The old buffer goes only once the new one exists, so a failed call leaves the stream as it
    // was. Cursor and carry point into the old buffer and are cleared below, which drops any
    // carried partial row.
    freeBytes(stream->buffer);
    stream->buffer = buffer;
    stream->rows = rows;
    stream->rowSize = rowSize;
    stream->cursor = nullptr;
    stream->available = 0;
    stream->carry = nullptr;
    stream->carryCount = 0;
    return 0;
}

ZvStatus freeFileStream(FileStream* stream) {
    if (stream == nullptr) return 0;
    freeBytes(stream->buffer);
    return freeObject(&stream->header);
}

void resetFileStream(FileStream* stream, int32_t descriptor, int32_t rowLimit) {
    // The previous descriptor is replaced without being closed, while the buffer and converter
    // stay in place for the next file.
    stream->descriptor = descriptor;
    stream->rowLimit = rowLimit;
    stream->transferred = 0;
    stream->carry = nullptr;
    stream->carryCount = 0;
    stream->cursor = nullptr;
    stream->available = 0;
}

// Reading: the carried partial row goes first, then reads until a whole row is in.
unsigned char* fileStreamRead(FileStream* stream) {
    const int32_t n = rowsAllowed(stream);
    const int64_t want = static_cast<int64_t>(n) * stream->rowSize;
    if (n < 1 || want < 1) return nullptr;
    // The partial row left behind the last whole rows moves to the front. With 100-byte rows and
    // 250 bytes read, 2 rows are whole and 50 bytes wait at offset 200; the next call starts with
    // filled at 50.
    if (stream->carryCount > 0 && stream->carry != stream->buffer) {
        std::memmove(stream->buffer, stream->carry, static_cast<size_t>(stream->carryCount));
    }
    stream->carry = stream->buffer;
    int64_t filled = stream->carryCount;
    // Each read asks for all the allowed rows, but one whole row is enough to go on, so a short
    // read gives fewer rows instead of waiting.
    while (filled < stream->rowSize) {
        const ssize_t got = fdReadSome(stream->descriptor, stream->buffer + filled,
                                       static_cast<size_t>(want - filled));
        if (got <= 0) {
            // The partial row is kept at the buffer's front, where a later call continues it.
            stream->carryCount = static_cast<int32_t>(filled);
            return nullptr;
        }
        filled += got;
    }
    const int32_t whole = static_cast<int32_t>(filled / stream->rowSize);
    stream->carry = stream->buffer + static_cast<int64_t>(whole) * stream->rowSize;
    stream->carryCount = static_cast<int32_t>(filled % stream->rowSize);
    // Only whole rows are converted; the carried bytes stay raw until their row is complete, so
    // none is converted twice.
    if (stream->converter != nullptr) stream->converter(stream->buffer, whole);
    stream->transferred += whole;
    stream->cursor = stream->buffer + stream->rowSize;
    stream->available = whole - 1;
    return stream->buffer;
}

// Writing: the rows handed out (all for a full buffer), cut to the limit.
unsigned char* fileStreamWrite(FileStream* stream, int final) {
    int32_t count = 0;
    // A null cursor marks the first call, with nothing to write yet. The final call counts rows
    // handed out: 8 rows with 5 available means 3 are written. Any other call writes the full
    // buffer, so it belongs after the last row is used.
    if (stream->cursor != nullptr) count = final ? stream->rows - stream->available : stream->rows;
    if (stream->rowLimit >= 1) {
        const int32_t left = stream->rowLimit - stream->transferred;
        // Rows beyond the limit are dropped, and the call still hands out the buffer.
        if (count > left) count = left > 0 ? left : 0;
    }
    if (count > 0) {
        if (stream->converter != nullptr) stream->converter(stream->buffer, count);
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(stream->rowSize);
        if (!fdWriteAll(stream->descriptor, stream->buffer, bytes)) return nullptr;
        stream->transferred += count;
    }
    stream->cursor = stream->buffer;
    // Marking all rows available makes a repeated final call count rows - rows = 0 and write
    // nothing.
    stream->available = stream->rows;
    if (final) return nullptr;
    // The returned first row already counts as handed out, so the cursor starts at the second.
    stream->cursor = stream->buffer + stream->rowSize;
    stream->available = stream->rows - 1;
    return stream->buffer;
}
