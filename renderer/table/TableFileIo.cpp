// Positioned transfers of the table formats over the system's byte stream.
#include "renderer/table/TableFileIo.h"

#include <cstdio>
#include <cstring>

#include "renderer/table/Table.h"

namespace {
constexpr int32_t kBufferSize = 16384;
}

Stream* openTableStream(int32_t fd, bool writing) {
    return newFdStream(fd, kBufferSize, writing ? STREAM_WRITE : STREAM_READ);
}

// A reading stream moves forward inside what it has buffered without a seek,
// so rows read in file order with gaps between them cost no new reads.
ZvStatus seekTableStream(Stream* stream, int64_t offset) {
    if (stream == nullptr || offset < 0 || offset > INT32_MAX) return tableStatus(SEEK_ERROR);
    if ((stream->flags & (STREAM_WRITE | STREAM_ERROR)) == 0) {
        const int64_t ahead = offset - stream->position;
        if (ahead == 0) return 0;
        if (ahead > 0 && ahead <= stream->available &&
            fetchStream(stream, static_cast<int32_t>(ahead)) != nullptr)
            return 0;
    }
    stream->flags &= ~STREAM_ERROR;
    if (seekStream(stream, static_cast<int32_t>(offset), SEEK_SET) < 0)
        return tableStatus(SEEK_ERROR);
    return 0;
}

// Reads go through the buffer in pieces no larger than it.
ZvStatus readTableBytes(Stream* stream, void* target, int64_t n) {
    if (stream == nullptr || n < 0) return tableStatus(READ_ERROR);
    auto* out = static_cast<unsigned char*>(target);
    while (n > 0) {
        const int32_t piece = n > stream->bufferSize ? stream->bufferSize : static_cast<int32_t>(n);
        const unsigned char* from = fetchStream(stream, piece);
        if (from == nullptr) return tableStatus(READ_ERROR);
        std::memcpy(out, from, static_cast<size_t>(piece));
        out += piece;
        n -= piece;
    }
    return 0;
}

ZvStatus writeTableBytes(Stream* stream, const void* data, int64_t n) {
    if (stream == nullptr || n < 0) return tableStatus(WRITE_ERROR);
    const auto* from = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const int32_t piece = n > stream->bufferSize ? stream->bufferSize : static_cast<int32_t>(n);
        if (storeStream(stream, from, piece) != 0) return tableStatus(WRITE_ERROR);
        from += piece;
        n -= piece;
    }
    return 0;
}

// A seek by nothing writes out what the stream still holds.
ZvStatus drainTableStream(Stream* stream) {
    if (stream == nullptr || (stream->flags & STREAM_WRITE) == 0) return 0;
    if (seekStream(stream, 0, SEEK_CUR) < 0) return tableStatus(WRITE_ERROR);
    return 0;
}

int64_t tableStreamPosition(const Stream* stream) {
    return stream == nullptr ? -1 : stream->position;
}
