// Temporary file names: the folder from TMPDIR, new empty files of distinct
// names, and names only formed when a number is given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/win32_kernel.h"

namespace {
// Replaces TMPDIR for one scope. had tells an unset variable from an empty one, so an unset one is
// unset again.
struct TmpDir {
    explicit TmpDir(const char* value) {
        const char* old = std::getenv("TMPDIR");
        had = old != nullptr;
        // Copied, because setenv may invalidate the pointer from getenv.
        if (had) saved = old;
        ::setenv("TMPDIR", value, 1);
    }
    ~TmpDir() {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    bool had = false;
    std::string saved;
};
} // namespace

TEST(TempFiles, PathEndsInASlashAndReportsTheSizeItNeeds) {
    TmpDir dir("/some/where");
    char buffer[MAX_PATH];
    // On success the count leaves out the terminator: 11 characters and the added slash make 12. A
    // short buffer gives the size needed with the terminator, 13.
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 12u);
    EXPECT_STREQ(buffer, "/some/where/");
    EXPECT_EQ(GetTempPathA(5, buffer), 13u);
}

TEST(TempFiles, NewNamesAreNewEmptyFiles) {
    char folder[] = "/tmp/quilo-temp-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/";
    char a[MAX_PATH], b[MAX_PATH];
    // Number 0 asks for a unique name and creates the file, which reserves the name.
    const UINT na = GetTempFileNameA(path.c_str(), "qlox", 0, a);
    const UINT nb = GetTempFileNameA(path.c_str(), "qlox", 0, b);
    ASSERT_NE(na, 0u);
    ASSERT_NE(nb, 0u);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_EQ(std::string(a).rfind(path + "qlo", 0), 0u); // three characters of the prefix
    EXPECT_EQ(std::string(a).substr(std::string(a).size() - 4), ".tmp");
    struct stat st {};
    ASSERT_EQ(::stat(a, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    char formed[MAX_PATH];
    // A given number is returned as it is and written as at least four hex digits, so 0x1F becomes
    // "001F".
    EXPECT_EQ(GetTempFileNameA(path.c_str(), "ab", 0x1F, formed), 0x1Fu);
    EXPECT_EQ(std::string(formed), path + "ab001F.tmp");
    EXPECT_NE(::stat(formed, &st), 0); // only formed, not made
    EXPECT_EQ(GetTempFileNameA((path + "missing/").c_str(), "qlo", 0, formed), 0u);
    // rmdir needs an empty folder, so the files go first.
    std::remove(a);
    std::remove(b);
    ::rmdir(folder);
}
