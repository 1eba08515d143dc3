// Buffered byte streams over files and memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "CountedMemoryTest.h"
#include "TempDir.h"
#include "renderer/system/Stream.h"

namespace {

// Drives buffered streams over scratch files and memory blocks, and checks what reaches the file,
// what waits in the buffer and how failures are flagged. Files are read back with readFile, which
// bypasses the stream code and so shows just what has been written out. The tests own their
// descriptors: freeStream writes the buffered rest, so it has to run before the descriptor is
// closed.
class StreamTest : public CountedMemoryTest {
  protected:
    std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int create(const std::string& path) {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    }
    TempDir dir_;
};

// Every byte written comes back, whatever mix of small, large and odd stores.
TEST_F(StreamTest, WrittenFreedAndReadBackHoldsEveryByte) {
    const std::string path = dir_.file("bytes");
    std::string expected;
    {
        const int fd = create(path);
        // The buffer of 16 bytes is smaller than the 19-byte and 300-byte pieces, so stores must
        // cope with data that cannot fit in it whole.
        Stream* out = newFdStream(fd, 16, STREAM_WRITE);
        ASSERT_NE(out, nullptr);
        std::string big(300, 'x');
        for (int i = 0; i < 300; ++i)
            big[i] = static_cast<char>('a' + i % 26);
        const std::string pieces[] = {"abc", "defghij", big, "k", "lmnopqrstuvwxyz0123", "45"};
        for (const std::string& p : pieces) {
            ASSERT_EQ(storeStream(out, p.data(), static_cast<int32_t>(p.size())), 0);
            expected += p;
        }
        // The position counts bytes still in the buffer too: 3 + 7 + 300 + 1 + 19 + 2 = 332,
        // before the stream has been freed.
        EXPECT_EQ(out->position, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(freeStream(out), 0);
        ::close(fd);
    }
    EXPECT_EQ(readFile(path), expected);

    const int fd = ::open(path.c_str(), O_RDONLY);
    Stream* in = newFdStream(fd, 16, STREAM_READ);
    std::string back(expected.size(), '\0');
    // The first read ends inside a buffer load, so the second has to join buffered bytes with
    // fresh ones from the file.
    EXPECT_EQ(readStream(in, back.data(), 10), 0);
    EXPECT_EQ(readStream(in, &back[10], static_cast<int32_t>(expected.size()) - 10), 0);
    EXPECT_EQ(back, expected);
    char extra;
    // Everything has been read, so one more byte fails, and STREAM_END tells this apart from other
    // failures.
    EXPECT_EQ(readStream(in, &extra, 1), STREAM_FETCH_FAILED);
    EXPECT_NE(in->flags & STREAM_END, 0);
    freeStream(in);
    ::close(fd);
}

TEST_F(StreamTest, FlushWritesWholeWordsAndKeepsTheTail) {
    const std::string path = dir_.file("flush");
    const int fd = create(path);
    Stream* out = newFdStream(fd, 64, STREAM_WRITE);
    storeStream(out, "1234567", 7);
    // Of seven bytes, one whole word of four is written. The other three move to the start of the
    // buffer and reach the file when the stream is freed.
    EXPECT_EQ(flushStream(out), 0);
    EXPECT_EQ(readFile(path), "1234");
    EXPECT_EQ(out->cursor - out->buffer, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->buffer), 3), "567");
    freeStream(out);
    ::close(fd);
    EXPECT_EQ(readFile(path), "1234567");
}

// A seek first writes everything buffered, so nothing lands after later data.
TEST_F(StreamTest, SeekKeepsBufferedBytesInPlace) {
    const std::string path = dir_.file("seek");
    const int fd = create(path);
    Stream* out = newFdStream(fd, 64, STREAM_WRITE);
    storeStream(out, "abcdef", 6);
    // All six bytes go out before the seek, the part beyond a whole word included. XY then
    // overwrites offsets 2 and 3, turning abcdef into abXYef.
    EXPECT_EQ(seekStream(out, 2, SEEK_SET), 2);
    storeStream(out, "XY", 2);
    // A seek from the end is refused with -1, and the final file shows that XY was not lost by it.
    EXPECT_EQ(seekStream(out, 0, 2), -1);
    freeStream(out);
    ::close(fd);
    EXPECT_EQ(readFile(path), "abXYef");
}

TEST_F(StreamTest, ReadSeekDropsBufferedInput) {
    const std::string path = dir_.file("rseek");
    std::ofstream(path, std::ios::binary) << "0123456789";
    const int fd = ::open(path.c_str(), O_RDONLY);
    Stream* in = newFdStream(fd, 8, STREAM_READ);
    EXPECT_EQ(*fetchStream(in, 1), '0');
    // The offset counts from the next byte the caller would get, 1 + 3 = 4, not from the
    // descriptor, which may have read ahead to fill the buffer.
    EXPECT_EQ(seekStream(in, 3, SEEK_CUR), 4);
    EXPECT_EQ(*fetchStream(in, 1), '4');
    EXPECT_EQ(seekStream(in, 1, SEEK_SET), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fetchStream(in, 3)), 3), "123");
    EXPECT_EQ(fetchStream(in, 9), nullptr); // larger than the buffer
    freeStream(in);
    ::close(fd);
}

TEST_F(StreamTest, MemoryStreamsStayInsideTheirBlock) {
    // Given a null block, the stream allocates its own.
    Stream* m = newMemStream(nullptr, 8, STREAM_WRITE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(storeStream(m, "abcdef", 6), 0);
    // Six bytes plus three exceed the eight of the block, so the store is refused rather than the
    // block grown. The error flag stays set, and the flush after it fails as well.
    EXPECT_EQ(storeStream(m, "ghi", 3), STREAM_STORE_FAILED);
    EXPECT_NE(m->flags & STREAM_ERROR, 0);
    EXPECT_EQ(flushStream(m), STREAM_FLUSH_FAILED);
    freeStream(m);

    char block[6] = {'q', 'r', 's', 't', 'u', 'v'};
    Stream* r = newMemStream(block, 6, STREAM_READ);
    EXPECT_EQ(seekStream(r, 4, SEEK_SET), 4);
    EXPECT_EQ(streamFill(r), 'u');
    // Offset 7 lies beyond the 6-byte block, so the seek answers -1 and marks the stream as
    // failed.
    EXPECT_EQ(seekStream(r, 7, SEEK_SET), -1);
    EXPECT_NE(r->flags & STREAM_ERROR, 0);
    freeStream(r);
}

TEST_F(StreamTest, CopyMovesBytesBetweenStreams) {
    char source[40];
    for (int i = 0; i < 40; ++i)
        source[i] = static_cast<char>(i);
    Stream* from = newMemStream(source, 40, STREAM_READ);
    Stream* to = newMemStream(nullptr, 64, STREAM_WRITE);
    EXPECT_EQ(copyStream(from, to, 40), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(to->buffer), 40), std::string(source, 40));
    // The first copy used up all 40 source bytes, so even a single further byte cannot be
    // supplied.
    EXPECT_EQ(copyStream(from, to, 1), STREAM_COPY_FAILED);
    freeStream(from);
    freeStream(to);
}

TEST_F(StreamTest, CreationRefusals) {
    EXPECT_EQ(newFdStream(-1, 16, STREAM_WRITE), nullptr);
    EXPECT_EQ(newFdStream(1, 0, STREAM_WRITE), nullptr);
    EXPECT_EQ(newFdStream(1, 16, STREAM_MEMORY), nullptr);
    EXPECT_EQ(newMemStream(nullptr, 0, STREAM_READ), nullptr);
    EXPECT_EQ(newMemStream(nullptr, 4, 0), nullptr);
    // The descriptor is standard output, but nothing is printed: the one store made here has
    // length zero, which is refused as a failure.
    Stream* s = newFdStream(1, 1000, STREAM_WRITE);
    // The threshold is capped below the buffer size, at 256 for a buffer of 1000.
    EXPECT_EQ(s->directThreshold, 256);
    EXPECT_EQ(s->flags, STREAM_WRITE | STREAM_DIRECT | STREAM_OWNS_BUFFER);
    EXPECT_EQ(storeStream(s, "x", 0), STREAM_STORE_FAILED);
    freeStream(s);
}

TEST_F(StreamTest, SlowPathsMoveOneByte) {
    Stream* m = newMemStream(nullptr, 2, STREAM_WRITE);
    // Only the low byte is stored and answered, so 0x141 becomes 0x41, the letter A. Two bytes
    // fill the block, and the third put answers -1.
    EXPECT_EQ(streamFlushPut(m, 0x141), 0x41);
    EXPECT_EQ(streamFlushPut(m, 'b'), 'b');
    EXPECT_EQ(streamFlushPut(m, 'c'), -1);
    EXPECT_EQ(m->buffer[0], 'A');
    freeStream(m);
}

} // namespace
