/*
 * Checks reading, writing and listing of ini files through the win32 profile calls. Each test gets
 * a fresh folder, named in QLOWIN_PROFILE_DIR, so names without a folder and the main profile land
 * there and not among the user's files. Tests write a file as plain text, call the layer, and
 * compare the values returned or the whole file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_size_limit.h"
#include "platform/win32/qlowin.h"

namespace {

class Profiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qlowin-ini-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Must come before any profile call of the test. QLOWIN_PROFILE is cleared so that a value
        // from outside cannot have a say.
        setenv("QLOWIN_PROFILE_DIR", dir.c_str(), 1);
        unsetenv("QLOWIN_PROFILE");
        file = dir + "/test.ini";
    }
    void TearDown() override {
        // The ini files and the lock files beside them.
        std::error_code ec;
        // The error code form does not throw when something cannot be removed.
        std::filesystem::remove_all(dir, ec);
        unsetenv("QLOWIN_PROFILE_DIR");
    }
    void write(const std::string& text) { std::ofstream(file) << text; }
    std::string read() const {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns at most 63 characters; "none" coming back means the key was not found.
    std::string get(const char* section, const char* key, const char* def = "none") const {
        char buf[64];
        GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file.c_str());
        return buf;
    }
    std::string dir, file;
};

TEST_F(Profiles, ReadsSectionsAndKeysWithoutRegardToCase) {
    write("; comment\n[Orientar]\nSuppressOrientar = "
          "1\nName=\"quoted\"\n[Other]\nSuppressOrientar=7\n");
    EXPECT_EQ(get("orientar", "suppressorientar"), "1");
    EXPECT_EQ(get("Orientar", "Name"), "quoted");
    EXPECT_EQ(get("Other", "SuppressOrientar"), "7");
    EXPECT_EQ(get("Other", "Missing"), "none");
    // The default loses its outer blanks just as a value from the file would.
    EXPECT_EQ(get("Nowhere", "Missing", "  padded  "), "padded");
    EXPECT_EQ(GetPrivateProfileIntA("Other", "SuppressOrientar", 3, file.c_str()), 7u);
    // "quoted" is no number, so the default 3 is the answer.
    EXPECT_EQ(GetPrivateProfileIntA("Orientar", "Name", 3, file.c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("Orientar", "Missing", 0, file.c_str()), 0u);
    char small[4];
    // Four bytes take three characters and the terminator, and the count leaves the terminator
    // out.
    EXPECT_EQ(GetPrivateProfileStringA("Orientar", "Name", "", small, sizeof small, file.c_str()),
              3u);
    EXPECT_STREQ(small, "quo");
}

TEST_F(Profiles, WritesKeepOtherLines) {
    write("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "x", "9", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("A", "z", "3", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("C", "w", "4", file.c_str()));
    // x is changed in its place, z goes after the last key of its section but before the blank
    // line, and a new section is added at the end after a blank line of its own.
    EXPECT_EQ(read(), "; keep me\n[A]\nx=9\nz=3\n\n[B]\ny=2\n\n[C]\nw=4\n");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, file.c_str()));
    // A null value removes one key; a null key removes the section with its header and the blank
    // line after it.
    EXPECT_EQ(read(), "; keep me\n[A]\nz=3\n\n[C]\nw=4\n");
}

TEST_F(Profiles, AFailedWriteLosesNothing) {
    write("[A]\nx=1\n");
    {
        // The new file cannot grow past a few bytes, whatever our rights.
        FileSizeLimit limit(4);
        // The new text needs 8 bytes and only 4 can be written. The old file must come through
        // whole, so it cannot be emptied before the new text is complete.
        EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "2", file.c_str()));
    }
    EXPECT_EQ(read(), "[A]\nx=1\n");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "x", "2", file.c_str()));
    EXPECT_EQ(read(), "[A]\nx=2\n");
}

TEST_F(Profiles, NamesWithoutFolderAndTheMainProfile) {
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "relative.ini"));
    std::ifstream rel(dir + "/relative.ini");
    EXPECT_TRUE(rel.good());
    EXPECT_TRUE(WriteProfileStringA("Orientar", "SuppressOrientar", "1"));
    EXPECT_EQ(GetProfileIntA("Orientar", "SuppressOrientar", 0), 1u);
    // Reading win.ini by its full path shows where the main profile is kept.
    EXPECT_EQ(GetPrivateProfileIntA("Orientar", "SuppressOrientar", 0, (dir + "/win.ini").c_str()),
              1u);
}

TEST_F(Profiles, ListsSectionsAndKeys) {
    write("[A]\nx=1\ny=2\n[B]\n");
    char buf[32];
    // A null key lists the keys, each with its terminator, and the count leaves out the extra one
    // closing the list: "x" and "y" give 4. Comparing with explicit lengths keeps the zeros
    // inside.
    const DWORD n = GetPrivateProfileStringA("A", nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(std::string(buf, n), std::string("x\0y\0", 4));
    // A null section lists the sections, B among them though it has no keys.
    const DWORD m = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(std::string(buf, m), std::string("A\0B\0", 4));
}

} // namespace
