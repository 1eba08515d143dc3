// File opening helpers and name comparison.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CountedMemoryTest.h"
#include "TempDir.h"
#include "renderer/system/FileHelpers.h"

namespace {

using FileHelpersTest = CountedMemoryTest;

// The answer is only equal (0) or different (1), not an order. The pairs [ and {, and \xC4 and
// \xE4, differ by the same bit as upper and lower case but are not ASCII letters, so they stay
// different.
TEST(NameCmp, IgnoresCaseOfLettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        int answer;
    } cases[] = {
        {"Wood.TGA", "wood.tga", 0}, {"wood", "woods", 1}, {"", "", 0}, {"a[", "A{", 1},
        {"\xC4", "\xE4", 1},         {"tga", "tgb", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameCmp(c.a, c.b), c.answer) << c.a << " " << c.b;
    // The count limits the comparison, so the third byte is not looked at. Here 1 means equal, the
    // reverse of nameCmp.
    EXPECT_EQ(bytesEqual("abc", "abd", 2), 1);
    EXPECT_EQ(bytesEqual("abc", "abd", 3), 0);
}

// Flags are matched by name, not by value. The binary and text flags have no POSIX counterpart and
// drop out.
TEST(OpenFlags, TranslatedBitByBit) {
    EXPECT_EQ(posixOpenFlags(ZB_O_RDONLY | ZB_O_BINARY), O_RDONLY);
    EXPECT_EQ(posixOpenFlags(ZB_O_WRONLY | ZB_O_CREAT | ZB_O_TRUNC | ZB_O_BINARY),
              O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(posixOpenFlags(ZB_O_RDWR | ZB_O_EXCL | ZB_O_APPEND | ZB_O_TEXT),
              O_RDWR | O_EXCL | O_APPEND);
    // The binary flag may sit in the same word as the permission bits and must not leak into the
    // mode: read and write give 0600, for the owner only.
    EXPECT_EQ(posixPermission(ZB_S_IREAD | ZB_S_IWRITE | ZB_O_BINARY), 0600u);
}

TEST_F(FileHelpersTest, RelativeNameIsRetriedUnderTheDirectory) {
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the byte is in the file before
    // it is opened below.
    std::ofstream(dir.file("map.tex")) << "x";
    // Not found here, found under the directory.
    const int fd = openPath(dir.path().c_str(), "map.tex", ZB_O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    ::close(fd);
    FILE* f = fopenPath(dir.path().c_str(), "map.tex", "rb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) std::fclose(f);
    // An absolute name is never retried, and neither is one without a directory.
    EXPECT_EQ(openPath(dir.path().c_str(), "/map.tex", ZB_O_RDONLY, 0), -1);
    // Relies on there being no map.tex in the working directory, where the bare name is tried.
    EXPECT_EQ(openPath(nullptr, "map.tex", ZB_O_RDONLY, 0), -1);
    // A directory name longer than any small fixed buffer.
    const std::string deep = dir.path() + "/" + std::string(150, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    std::ofstream(deep + "/t.tga") << "y";
    const int deepFd = openFd(deep.c_str(), "t.tga", ZB_O_RDONLY | ZB_O_BINARY);
    EXPECT_GE(deepFd, 0);
    ::close(deepFd);
    FILE* deepFile = fopenPath(deep.c_str(), "t.tga", "rb");
    EXPECT_NE(deepFile, nullptr);
    if (deepFile != nullptr) std::fclose(deepFile);
}

// The 12 old bytes must be gone after the call, which takes the open flags and the permission bits
// in one word.
TEST_F(FileHelpersTest, CreateTruncatesWithOwnerPermission) {
    TempDir dir;
    const std::string path = dir.file("dump");
    std::ofstream(path) << "old contents";
    const int fd = createFd(path.c_str(), ZB_O_BINARY | ZB_S_IREAD | ZB_S_IWRITE);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ::close(fd);
    // A new name is needed here, because the mode is applied only when a file is created; an
    // existing one keeps its own.
    const std::string fresh = dir.file("fresh");
    const int fd2 = ourCreat(fresh.c_str(), ZB_S_IREAD | ZB_S_IWRITE);
    ASSERT_GE(fd2, 0);
    ::fstat(fd2, &st);
    // The mask strips the file type bits, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(fd2);
}

// A dash means standard input for reading and standard output for writing. Read-write fits neither
// and fails with -1. The results belong to the process, so they are not closed here.
TEST(OpenFd, DashNamesTheStandardStreams) {
    EXPECT_EQ(openFd(nullptr, "-", ZB_O_RDONLY), 0);
    EXPECT_EQ(openFd(nullptr, "-", ZB_O_WRONLY | ZB_O_BINARY), 1);
    EXPECT_EQ(openFd(nullptr, "-", ZB_O_RDWR), -1);
    EXPECT_EQ(createFd("-", 0), 1);
    EXPECT_EQ(openFile(nullptr, "-", "rb"), stdin);
    EXPECT_EQ(openFile(nullptr, "-", "wb"), stdout);
}

} // namespace
