/*
 * Runs the file classes against real temporary files, borrowed handles and memory blocks. Wrappers
 * sit in inner blocks so that their destructors have run before the result is checked from
 * outside, by readAll or by using the borrowed handle again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classlib_fixture.h"

namespace {
// The process id keeps test runs that go on at the same time from sharing a file.
std::string tempName(const char* tag) {
    return std::string(testing::TempDir()) + "classlib_" + tag + "_" + std::to_string(getpid());
}
// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& name) {
    std::string text;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}
} // namespace

TEST(File, BorrowedDescriptorIsNeverClosed) {
    FILE* tmp = std::tmpfile();
    const int fd = fileno(tmp);
    {
        CFile file(fd);
        file.Write("abc", 3);
        file.Close();
    }
    EXPECT_EQ(::write(fd, "d", 1), 1); // still open
    // Three bytes through the wrapper and one written directly put the shared position at 4.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    std::fclose(tmp);
}

TEST(File, ByNameCreatesWritesAndReadsBack) {
    const std::string name = tempName("byname");
    {
        CFile file(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("hello", 5);
        EXPECT_EQ(file.GetLength(), 5u);
        EXPECT_EQ(file.GetPosition(), 5u);
        file.Flush();
    }
    EXPECT_EQ(readAll(name), "hello");
    {
        CFile file(name.c_str(), CFile::modeRead);
        char buffer[8] = {};
        // A read past the end is no error: it gives the 5 bytes there are, then 0.
        EXPECT_EQ(file.Read(buffer, 8), 5u);
        EXPECT_EQ(file.Read(buffer, 8), 0u);
    }
    CFile missing;
    CFileException error;
    // With an error object passed in, Open returns false and fills in the cause instead of
    // throwing.
    EXPECT_FALSE(missing.Open((name + ".missing").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    std::remove(name.c_str());
}

TEST(MemFile, GrowsAndReportsItsLength) {
    CMemFile file(16);
    EXPECT_EQ(file.GetLength(), 0u);
    std::string written;
    for (int i = 0; i < 50; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        file.Write(&c, 1);
        written += c;
    }
    EXPECT_EQ(file.GetLength(), 50u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), 50), written);

    // Seeking past the end is allowed. The write at 60 makes the length 61, and bytes 50 to 59,
    // where 55 lies, are the gap.
    file.Seek(60, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 61u);
    EXPECT_EQ(file.GetData()[55], 0); // the gap is zero

    file.SeekToBegin();
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 61u);
}

TEST(MemFile, AttachedBlockIsReadAndNeverWritten) {
    const char block[] = "attached";
    CMemFile file(block, 8);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer), "att");
    // Three of the eight bytes are already read, so five remain.
    EXPECT_EQ(file.Read(buffer, 16), 5u);
    CExceptionPtr e = TryScope([&] { file.Write("x", 1); });
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_STREQ(block, "attached");
    EXPECT_NE(TryScope([&] { file.Seek(-1, CFile::begin); }), nullptr);
}

TEST(StdioFile, BorrowedStreamAndNamedFileWriteLines) {
    const std::string name = tempName("stdio");
    {
        CStdioFile file(name.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString("first line\n");
        file.WriteString("second\n");
    }
    EXPECT_EQ(readAll(name), "first line\nsecond\n");

    FILE* stream = std::fopen(name.c_str(), "a+");
    {
        CStdioFile file(stream);
        file.WriteString("third\n");
        file.Close();
    }
    // Close on the wrapper must leave the borrowed stream usable, so the test still closes it.
    EXPECT_EQ(std::fputs("fourth\n", stream) >= 0, true); // still open
    std::fclose(stream);

    CStdioFile reader(name.c_str(), CFile::modeRead);
    CString line;
    std::string lines;
    // ReadString returns false at the end and drops the newline, so only the added bars separate
    // the lines.
    while (reader.ReadString(line))
        lines += std::string(line) + "|";
    EXPECT_EQ(lines, "first line|second|third|fourth|");
    std::remove(name.c_str());
}
