// Ini files found by fuzzing that once made the profile reader write past a
// caller's buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

class ProfileFuzzRegression : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qlowin-ini-fuzz-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/input.ini";
    }
    void TearDown() override {
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string& text) { std::ofstream(file) << text; }
    std::string dir, file;
};

} // namespace

// The first names fill all but the last byte of the buffer, and another name
// follows: the list is cut at the buffer's end, its last two bytes the
// terminators, nothing written beyond it.
TEST_F(ProfileFuzzRegression, NamesFillingTheBufferThenOneMoreStayInside) {
    write("[Guide]\nSetting=1\n[Other]\nkey=value\n");
    struct Case {
        DWORD room;
        std::string list; // as it lies in the buffer
    };
    const Case cases[] = {
        {7, std::string("Guide\0\0", 7)},   // "Guide" and its terminator leave one byte
        {8, std::string("Guide\0\0\0", 8)}, // room for nothing of "Other"
        {10, std::string("Guide\0Ot\0\0", 10)},
    };
    for (const Case& c : cases) {
        // One guard byte after the room given.
        std::vector<char> buffer(c.room + 1, 'x');
        EXPECT_EQ(
            GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), c.room, file.c_str()),
            c.room - 2)
            << c.room;
        EXPECT_EQ(std::string(buffer.data(), c.room), c.list) << c.room;
        EXPECT_EQ(buffer[c.room], 'x') << c.room;
    }
    // The same for the keys of a section.
    write("[S]\nab=1\ncd=2\n");
    std::vector<char> buffer(5, 'x');
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", buffer.data(), 4, file.c_str()), 2u);
    EXPECT_EQ(std::string(buffer.data(), 4), std::string("ab\0\0", 4));
    EXPECT_EQ(buffer[4], 'x');
}
