// Row-buffered file reading and writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "CountedMemoryTest.h"
#include "TempDir.h"
#include "renderer/system/FileStream.h"

namespace {

// Gives each test its own directory. As a member, it is still there during TearDown, where the
// base class checks the counted memory.
class FileStreamTest : public CountedMemoryTest {
  protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.file(name);
        // The unnamed stream is closed at the end of this statement, so the caller can open the
        // path at once.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TempDir dir_;
};

// Ten bytes make three rows of three with one byte over. That byte is not handed out as a short
// row but stays in the carry.
TEST_F(FileStreamTest, ReadsWholeRowsAndCarriesTheRest) {
    const int fd = ::open(writeFile("ten", "abcdefghij").c_str(), O_RDONLY);
    FileStream* s = newFileStream(4, 3);
    ASSERT_NE(s, nullptr);
    // A limit of 0 means no limit on the rows.
    resetFileStream(s, fd, 0);
    const char* expected[] = {"abc", "def", "ghi"};
    for (const char* row : expected) {
        const unsigned char* got = nextReadRow(s);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 3), row);
    }
    // Counts rows, not bytes.
    EXPECT_EQ(s->transferred, 3);
    EXPECT_EQ(nextReadRow(s), nullptr);
    EXPECT_EQ(s->carryCount, 1);
    EXPECT_EQ(s->carry[0], 'j');
    ::close(fd);
    freeFileStream(s);
}

// A carried partial row is completed by the next read.
TEST_F(FileStreamTest, CarryJoinsTheNextRead) {
    // A pipe gives only what has been written so far, which forces a short read: 4 bytes where the
    // buffer has room for 6.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FileStream* s = newFileStream(2, 3);
    resetFileStream(s, fds[0], 0);
    ASSERT_EQ(::write(fds[1], "abcd", 4), 4);
    ASSERT_NE(nextReadRow(s), nullptr); // "abc", "d" carried
    // Written only after the first row was fetched, so these bytes need a second read. The write
    // end is then closed, since the last nextReadRow would otherwise wait for more data instead of
    // seeing the end.
    ASSERT_EQ(::write(fds[1], "ef", 2), 2);
    ::close(fds[1]);
    const unsigned char* row = nextReadRow(s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row), 3), "def");
    EXPECT_EQ(nextReadRow(s), nullptr);
    ::close(fds[0]);
    freeFileStream(s);
}

// The buffer could hold all four rows of the file, so it is the limit of 2 that ends the reading.
TEST_F(FileStreamTest, RowLimitStopsReading) {
    const int fd = ::open(writeFile("rows", "aabbccdd").c_str(), O_RDONLY);
    FileStream* s = newFileStream(8, 2);
    resetFileStream(s, fd, 2);
    EXPECT_NE(nextReadRow(s), nullptr);
    EXPECT_NE(nextReadRow(s), nullptr);
    EXPECT_EQ(nextReadRow(s), nullptr);
    EXPECT_EQ(s->transferred, 2);
    ::close(fd);
    freeFileStream(s);
}

// Slots are still handed out past the limit, so the caller can go on filling rows, but only the
// first two reach the file.
TEST_F(FileStreamTest, WritesHandedOutRowsWithinTheLimit) {
    const std::string path = dir_.file("out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileStream* s = newFileStream(4, 2);
    resetFileStream(s, fd, 2);
    for (const char* row : {"ab", "cd", "ef"}) {
        unsigned char* slot = nextWriteRow(s);
        ASSERT_NE(slot, nullptr);
        slot[0] = static_cast<unsigned char>(row[0]);
        slot[1] = static_cast<unsigned char>(row[1]);
    }
    // The last call, with 1, writes what is still buffered and hands out no further slot.
    EXPECT_EQ(fileStreamWrite(s, 1), nullptr);
    EXPECT_EQ(s->transferred, 2);
    ::close(fd);
    EXPECT_EQ(readFile(path), "abcd");
    freeFileStream(s);
}

// Rows go out in buffer loads and the final call writes the partial load.
TEST_F(FileStreamTest, WritesFullBuffersThenTheRest) {
    const std::string path = dir_.file("out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileStream* s = newFileStream(2, 1);
    resetFileStream(s, fd, 0);
    // The first call has nothing to write yet and only hands out the start of the buffer, so no
    // row counts as transferred.
    unsigned char* first = fileStreamWrite(s, 0);
    EXPECT_EQ(first, s->buffer);
    EXPECT_EQ(s->transferred, 0);
    *first = 'a';
    // With room for two rows, ab and cd go out as full loads, and e waits for the final call.
    for (char c : std::string("bcde"))
        *nextWriteRow(s) = static_cast<unsigned char>(c);
    fileStreamWrite(s, 1);
    ::close(fd);
    EXPECT_EQ(readFile(path), "abcde");
    freeFileStream(s);
}

// Seven bytes are three rows of two and a spare g, which the converter must not be given as half a
// row.
TEST_F(FileStreamTest, ConverterRunsOnWholeRows) {
    const int fd = ::open(writeFile("conv", "abcdefg").c_str(), O_RDONLY);
    FileStream* s = newFileStream(4, 2);
    resetFileStream(s, fd, 0);
    // Gets a count of rows, not bytes; the row width of 2 is written into the indexing.
    s->converter = [](unsigned char* rows, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            std::swap(rows[2 * i], rows[2 * i + 1]);
    };
    const unsigned char* row = nextReadRow(s);
    // Reads all three rows through the first pointer, which works because one load lies together
    // in the buffer and is converted as a whole.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row), 6), "badcfe");
    ::close(fd);
    freeFileStream(s);
}

TEST_F(FileStreamTest, BadSizesGiveNull) {
    EXPECT_EQ(newFileStream(0, 4), nullptr);
    EXPECT_EQ(newFileStream(4, 0), nullptr);
    EXPECT_EQ(newFileStream(-1, 4), nullptr);
    // The product is 2 to the power of 32, too large for a 32-bit size, and must be refused
    // instead of wrapping to 0.
    EXPECT_EQ(newFileStream(0x10000, 0x10000), nullptr);
    FileStream* s = newFileStream(1, 1);
    // A refused size on an existing stream answers a status, and the stream can still be released
    // afterwards.
    EXPECT_EQ(setFileStreamBuffer(s, 0, 1), BAD_BUFSIZE);
    EXPECT_EQ(freeFileStream(nullptr), 0);
    // Releasing through the header frees the whole stream, so no freeFileStream follows.
    EXPECT_EQ(releaseObject(&s->header), 0);
}

} // namespace
