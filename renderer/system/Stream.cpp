// Buffered byte streams over descriptors and memory blocks.
#include "renderer/system/Stream.h"

#include <unistd.h>

#include <cstring>

#include "renderer/system/FdIo.h"
#include "renderer/system/ZbMemory.h"

namespace {

// The destroy procedure in the header's type.
ZvStatus destroyStream(ObjectHeader* record) {
    // The header and the stream share one address, so the cast recovers the stream. Through this
    // procedure releaseObject also drains the buffer before the memory goes.
    return freeStream(reinterpret_cast<Stream*>(record));
}

bool has(const Stream* s, int32_t flag) {
    return (s->flags & flag) != 0;
}

// Bytes buffered by a writing stream.
int32_t buffered(const Stream* s) {
    // Holds for writers, whose cursor starts at the buffer and moves up as bytes are reserved; a
    // reader's cursor marks the next unread byte instead.
    return static_cast<int32_t>(s->cursor - s->buffer);
}

// Writes every buffered byte, the 0 to 3 tail bytes included, so that data
// written past the buffer (direct stores, seeks, the end) keeps its order.
ZvStatus drainStream(Stream* s) {
    // Readers and memory streams have no bytes to push to a file, so for them draining succeeds
    // without work.
    if (!has(s, STREAM_WRITE) || has(s, STREAM_MEMORY)) return 0;
    // After an error the buffered bytes are not tried again, and callers such as freeStream get
    // the failure.
    if (has(s, STREAM_ERROR)) return STREAM_FLUSH_FAILED;
    const int32_t n = buffered(s);
    if (n > 0 && !fdWriteAll(s->descriptor, s->buffer, static_cast<size_t>(n))) {
        s->flags |= STREAM_ERROR | STREAM_END;
        return STREAM_FLUSH_FAILED;
    }
    // Reached with an empty buffer in the file's order, so the whole of it becomes room again.
    s->cursor = s->buffer;
    s->available = s->bufferSize;
    return 0;
}

// Forward moves of the standard streams, which cannot seek.
int32_t skipStream(Stream* s, int32_t target) {
    int32_t delta = target - s->position;
    // A backward target is refused without marking an error, and the stream stays usable where it
    // is.
    if (delta < 0) return -1;
    while (delta > 0) {
        // fetchStream refuses more than bufferSize at once, so a long move is split: 10000 bytes
        // through a 4096-byte buffer go as 4096, 4096 and 1808.
        const int32_t piece = delta < s->bufferSize ? delta : s->bufferSize;
        if (has(s, STREAM_READ)) {
            if (fetchStream(s, piece) == nullptr) return -1;
        } else {
            unsigned char* at = reserveStream(s, piece);
            if (at == nullptr) return -1;
            // Reserved bytes hold whatever the buffer held before, so the skipped gap is zeroed.
            std::memset(at, 0, static_cast<size_t>(piece));
            // Needed in this branch alone: fetchStream advances the position itself, reserveStream
            // does not.
            s->position += piece;
        }
        delta -= piece;
    }
    return s->position;
}

// A new record with the fields every stream shares.
Stream* makeStream(int32_t flags, unsigned char* buffer, int32_t size, int descriptor) {
    auto* s = reinterpret_cast<Stream*>(newObject(sizeof(Stream)));
    // The buffer still belongs to the caller here, which has to free it if it allocated it.
    if (s == nullptr) return nullptr;
    s->header.destroy = destroyStream;
    s->flags = flags;
    s->buffer = buffer;
    s->cursor = buffer;
    s->bufferSize = size;
    // A placeholder: available means unread bytes for a reader and free bytes for a writer, so
    // each creator sets it afterwards.
    s->available = 0;
    s->directThreshold = size;
    s->descriptor = descriptor;
    s->reserved = nullptr;
    s->position = 0;
    return s;
}

} // namespace

// Descriptor streams may bypass the buffer for transfers above 256 bytes.
Stream* newFdStream(int descriptor, int32_t size, int32_t mode) {
    // Mode bits other than read and write are dropped, so a caller cannot set internal flags
    // through it.
    const int32_t rw = mode & (STREAM_READ | STREAM_WRITE);
    if (descriptor == -1 || size < 1 || rw == 0) return nullptr;
    auto* buffer = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(size)));
    if (buffer == nullptr) return nullptr;
    Stream* s = makeStream(rw | STREAM_DIRECT | STREAM_OWNS_BUFFER, buffer, size, descriptor);
    if (s == nullptr) {
        freeBytes(buffer);
        return nullptr;
    }
    // The smaller of the two: with a 4096-byte buffer a transfer of 300 bytes goes direct, and
    // with a 100-byte buffer one of 101 already does, as it could not fit.
    s->directThreshold = size < 256 ? size : 256;
    // A reader starts with nothing fetched, a writer with the whole buffer free.
    s->available = has(s, STREAM_READ) ? 0 : size;
    return s;
}

// Memory streams read or write the whole block.
Stream* newMemStream(void* block, int32_t size, int32_t mode) {
    const int32_t rw = mode & (STREAM_READ | STREAM_WRITE);
    if (size < 1 || rw == 0) return nullptr;
    int32_t flags = rw | STREAM_MEMORY;
    auto* buffer = static_cast<unsigned char*>(block);
    // A null block asks for one of the stream's own. The flag records that, so freeStream releases
    // this block but leaves a caller's block alone.
    if (buffer == nullptr) {
        buffer = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(size)));
        if (buffer == nullptr) return nullptr;
        flags |= STREAM_OWNS_BUFFER;
    }
    Stream* s = makeStream(flags, buffer, size, -1);
    if (s == nullptr) {
        if ((flags & STREAM_OWNS_BUFFER) != 0) freeBytes(buffer);
        return nullptr;
    }
    // Counts as unread data for a reader and as room for a writer; a memory stream is never
    // refilled or emptied.
    s->available = size;
    return s;
}

// Freeing never drops a byte that was stored.
ZvStatus freeStream(Stream* stream) {
    if (stream == nullptr) return 0;
    // Must run before the buffer is freed. A failed drain is reported, but the buffer and record
    // are released all the same; the descriptor is not closed here.
    const ZvStatus status = drainStream(stream);
    if (has(stream, STREAM_OWNS_BUFFER)) freeBytes(stream->buffer);
    freeObject(&stream->header);
    return status;
}

// Flushing in whole words; the tail moves to the buffer start.
ZvStatus flushStream(Stream* stream) {
    if (has(stream, STREAM_ERROR) || has(stream, STREAM_END)) {
        stream->flags |= STREAM_END;
        return STREAM_FLUSH_FAILED;
    }
    if (!has(stream, STREAM_WRITE)) {
        stream->flags |= STREAM_ERROR | STREAM_END;
        return STREAM_FLUSH_FAILED;
    }
    // The block itself is the destination, so there is nothing to write and no room to gain.
    if (has(stream, STREAM_MEMORY)) return 0;
    const int32_t n = buffered(stream);
    // Rounds down to a multiple of 4: with 1027 bytes buffered, 1024 are written and 3 stay.
    const int32_t words = n & ~3;
    if (words > 0 && !fdWriteAll(stream->descriptor, stream->buffer, static_cast<size_t>(words))) {
        stream->flags |= STREAM_ERROR | STREAM_END;
        return STREAM_FLUSH_FAILED;
    }
    const int32_t rest = n - words;
    std::memmove(stream->buffer, stream->buffer + words, static_cast<size_t>(rest));
    // The cursor stands behind the kept tail, so the next bytes follow it in order.
    stream->cursor = stream->buffer + rest;
    stream->available = stream->bufferSize - rest;
    return 0;
}

// Reservation: room in the buffer, after a flush when needed.
unsigned char* reserveStream(Stream* stream, int32_t n) {
    if (n <= 0) return nullptr;
    if (!has(stream, STREAM_WRITE) || has(stream, STREAM_ERROR)) {
        stream->flags |= STREAM_ERROR;
        return nullptr;
    }
    // Memory streams cannot make room, so for them a full block is both the end and an error.
    if (n > stream->available) {
        if (has(stream, STREAM_MEMORY)) {
            stream->flags |= STREAM_ERROR | STREAM_END;
            return nullptr;
        }
        if (flushStream(stream) != 0) return nullptr;
        // Up to 3 tail bytes survive the flush, so the room may be a little less than bufferSize.
        // A request that still does not fit is an error.
        if (n > stream->available) {
            stream->flags |= STREAM_ERROR;
            return nullptr;
        }
    }
    // The caller must fill these bytes before the next flush moves or writes them. The position is
    // left to the caller, as storeStream and skipStream show.
    unsigned char* at = stream->cursor;
    stream->cursor += n;
    stream->available -= n;
    return at;
}

// Large stores on direct streams go straight to the file behind the buffer.
ZvStatus storeStream(Stream* stream, const void* data, int32_t n) {
    if (n <= 0) return STREAM_STORE_FAILED;
    if (n > stream->directThreshold && has(stream, STREAM_DIRECT) && !has(stream, STREAM_MEMORY)) {
        // The order matters: earlier bytes, tail included, must reach the file before this block.
        // After an earlier error drainStream fails, so the block is not written.
        if (!has(stream, STREAM_WRITE) || drainStream(stream) != 0 ||
            !fdWriteAll(stream->descriptor, static_cast<const unsigned char*>(data),
                        static_cast<size_t>(n))) {
            stream->flags |= STREAM_ERROR;
            return STREAM_STORE_FAILED;
        }
    } else {
        unsigned char* at = reserveStream(stream, n);
        if (at == nullptr) {
            stream->flags |= STREAM_ERROR;
            return STREAM_STORE_FAILED;
        }
        std::memcpy(at, data, static_cast<size_t>(n));
    }
    // Shared by both paths, since neither the direct write nor reserveStream counts the bytes.
    stream->position += n;
    return 0;
}

// Fetching: the unread rest moves to the start, then the file fills behind it.
const unsigned char* fetchStream(Stream* stream, int32_t n) {
    if (n <= 0 || has(stream, STREAM_ERROR) || has(stream, STREAM_END)) return nullptr;
    // The answer is one contiguous piece of the buffer, so a request larger than the buffer can
    // never be met.
    if (!has(stream, STREAM_READ) || n > stream->bufferSize) {
        stream->flags |= STREAM_ERROR;
        return nullptr;
    }
    if (n > stream->available) {
        // A fetch gives all n bytes or none: with 3 bytes left, a request for 4 marks the end and
        // the position does not move.
        if (has(stream, STREAM_MEMORY)) {
            stream->flags |= STREAM_END;
            return nullptr;
        }
        // The unread rest may overlap its new place, hence memmove. Pointers from earlier fetches
        // lose their data here.
        std::memmove(stream->buffer, stream->cursor, static_cast<size_t>(stream->available));
        stream->cursor = stream->buffer;
        // A read may bring less than asked, so it repeats until n bytes are there. Each asks for
        // all the free space: with 100 of 4096 bytes unread, the first asks for 3996.
        while (stream->available < n) {
            const ssize_t got =
                fdReadSome(stream->descriptor, stream->buffer + stream->available,
                           static_cast<size_t>(stream->bufferSize - stream->available));
            if (got <= 0) {
                stream->flags |= got == 0 ? STREAM_END : (STREAM_ERROR | STREAM_END);
                return nullptr;
            }
            stream->available += static_cast<int32_t>(got);
        }
    }
    // Points into the buffer, so the caller must use or copy the bytes before the next fetch.
    const unsigned char* at = stream->cursor;
    stream->cursor += n;
    stream->available -= n;
    stream->position += n;
    return at;
}

// Reading out: large reads on direct streams take what is buffered, then the file.
ZvStatus readStream(Stream* stream, void* target, int32_t n) {
    if (n <= 0) return 0;
    auto* to = static_cast<unsigned char*>(target);
    if (n > stream->directThreshold && has(stream, STREAM_DIRECT) && !has(stream, STREAM_MEMORY) &&
        has(stream, STREAM_READ) && !has(stream, STREAM_ERROR) && !has(stream, STREAM_END)) {
        // Buffered bytes precede the file's own offset and must go first: for 1000 bytes with 300
        // buffered, 300 are copied and 700 read directly.
        const int32_t first = stream->available < n ? stream->available : n;
        std::memcpy(to, stream->cursor, static_cast<size_t>(first));
        stream->cursor += first;
        stream->available -= first;
        stream->position += first;
        int32_t done = first;
        while (done < n) {
            const ssize_t got =
                fdReadSome(stream->descriptor, to + done, static_cast<size_t>(n - done));
            if (got <= 0) {
                // The bytes received before the failure remain in the target and are counted in
                // the position.
                stream->flags |= got == 0 ? STREAM_END : (STREAM_ERROR | STREAM_END);
                return STREAM_FETCH_FAILED;
            }
            done += static_cast<int32_t>(got);
            stream->position += static_cast<int32_t>(got);
        }
        return 0;
    }
    while (n > 0) {
        // Split to what one fetch can answer. When a later piece fails, the earlier ones have
        // already been copied and consumed.
        const int32_t piece = n < stream->bufferSize ? n : stream->bufferSize;
        const unsigned char* from = fetchStream(stream, piece);
        if (from == nullptr) return STREAM_FETCH_FAILED;
        std::memcpy(to, from, static_cast<size_t>(piece));
        to += piece;
        n -= piece;
    }
    return 0;
}

// Seeking: inside the block for memory, by the descriptor for files.
int32_t seekStream(Stream* stream, int32_t offset, int whence) {
    // Other origins, such as SEEK_END, are refused without marking the stream.
    if (whence != SEEK_SET && whence != SEEK_CUR) return -1;
    // Summed in 64 bits, so a position near INT32_MAX plus an offset cannot overflow before the
    // range checks.
    const int64_t target =
        whence == SEEK_SET ? offset : static_cast<int64_t>(stream->position) + offset;
    if (has(stream, STREAM_MEMORY)) {
        // The size itself is a valid target: the cursor then stands behind the last byte with
        // nothing available.
        if (target < 0 || target > stream->bufferSize) {
            stream->flags |= STREAM_ERROR;
            return -1;
        }
        stream->cursor = stream->buffer + target;
        stream->available = stream->bufferSize - static_cast<int32_t>(target);
        stream->position = static_cast<int32_t>(target);
        stream->flags &= ~STREAM_END;
        return stream->position;
    }
    // Recognised by descriptor number, even when the stream is redirected to a file that could
    // seek.
    if (stream->descriptor == STDIN_FILENO || stream->descriptor == STDOUT_FILENO) {
        if (target > INT32_MAX) return -1;
        return skipStream(stream, static_cast<int32_t>(target));
    }
    off_t moved;
    if (has(stream, STREAM_WRITE)) {
        // Buffered bytes belong at the old offset, so they are written first. This also brings the
        // descriptor level with the writer, which a relative seek relies on.
        if (drainStream(stream) != 0) return -1;
        moved = ::lseek(stream->descriptor, offset, whence);
    } else {
        // The file is ahead of the reader by the bytes still buffered.
        const off_t from =
            whence == SEEK_CUR ? static_cast<off_t>(offset) - stream->available : offset;
        // With the file at 4096 and 1000 bytes unread, the reader is at 3096; a relative seek of
        // 10 becomes -990 and lands at 3106.
        moved = ::lseek(stream->descriptor, from, whence);
        // The buffered bytes no longer match the new offset, so they are dropped, but not when the
        // seek failed.
        if (moved >= 0) {
            stream->cursor = stream->buffer;
            stream->available = 0;
        }
    }
    // Positions are kept in 32 bits, so an offset beyond that range counts as a failure even
    // though the descriptor has moved.
    if (moved < 0 || moved > INT32_MAX) {
        stream->flags |= STREAM_ERROR;
        return -1;
    }
    // A reader that had met the end may fetch again from the new place; an error flag stays set.
    stream->flags &= ~STREAM_END;
    stream->position = static_cast<int32_t>(moved);
    return stream->position;
}

// Copying in buffer-sized pieces.
ZvStatus copyStream(Stream* from, Stream* to, int32_t n) {
    while (n > 0) {
        // Sized by the source's buffer because fetchStream cannot answer more at once.
        const int32_t piece = n < from->bufferSize ? n : from->bufferSize;
        const unsigned char* data = fetchStream(from, piece);
        // The data lies in the source's buffer and is stored before the next fetch can overwrite
        // it. Pieces copied before a failure stay in the target.
        if (data == nullptr || storeStream(to, data, piece) != 0) return STREAM_COPY_FAILED;
        n -= piece;
    }
    return 0;
}

// One byte in and out.
int streamFill(Stream* stream) {
    const unsigned char* at = fetchStream(stream, 1);
    // The byte is answered unsigned, so 0xFF is 255 and cannot be mistaken for the -1 of a
    // failure.
    return at == nullptr ? -1 : *at;
}

int streamFlushPut(Stream* stream, int byte) {
    // Keeps the low 8 bits, so 300 is stored and answered as 44, and a stored byte never looks
    // like -1.
    const unsigned char value = static_cast<unsigned char>(byte);
    return storeStream(stream, &value, 1) == 0 ? value : -1;
}
