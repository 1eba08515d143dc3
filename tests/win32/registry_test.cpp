/*
 * Runs the registry calls against hive files in a fresh temporary folder. The fixture points
 * QLOWIN_REGISTRY_DIR at that folder before a test's first call and drops folder and variable
 * afterwards, so tests do not see each other's keys. What a test writes through one handle it
 * reads back through later opens, or compares as raw bytes of the hive file. The failure tests use
 * those bytes to show that a refused call leaves the file as it was.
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

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char tmpl[] = "/tmp/qlowin-reg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("QLOWIN_REGISTRY_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // The hives and the lock files beside them.
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(dir, ec);
        unsetenv("QLOWIN_REGISTRY_DIR");
    }
    // Reads in binary so the bytes compare exactly. A hive that does not exist gives an empty
    // string.
    std::string hiveBytes(const char* hive) const {
        std::ifstream in(dir + "/" + hive + ".hive", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

const char* kSubKey = "Software\\Korvatine\\Shared Tools\\Orientar";

TEST_F(Registry, CreateSetQueryAcrossOpens) {
    HKEY key = 0;
    // Opening must not create the key, or the disposition below would not be REG_CREATED_NEW_KEY.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSubKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "SuppressOrientar", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Parents exist; names compare without regard to case.
    HKEY parent = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\KORVATINE", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    HKEY read = 0;
    // The path is relative to an opened key here, and its trailing backslash is ignored.
    ASSERT_EQ(RegOpenKeyExA(parent, "Shared Tools\\Orientar\\", 0, KEY_READ, &read), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(read, "suppressorientar", nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(size, 4u);
    // Two bytes cannot hold a DWORD: the call fails, but still replaces the size 2 with the 4
    // bytes needed.
    BYTE tiny[2];
    DWORD tinySize = sizeof tiny;
    EXPECT_EQ(RegQueryValueExA(read, "SuppressOrientar", nullptr, nullptr, tiny, &tinySize),
              ERROR_MORE_DATA);
    EXPECT_EQ(tinySize, 4u);
    EXPECT_EQ(RegQueryValueExA(read, "Missing", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(read);
    RegCloseKey(parent);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSubKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // Other hives are other files.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSubKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HiveFileLayout) {
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const BYTE data[] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // The explicit lengths keep the embedded zero bytes. The header is 12 bytes. The key takes 7:
    // a two-byte name length, "K" and a four-byte value count. The value takes 15: name length,
    // "V", type 4 (REG_DWORD), data size 4 and the data. Numbers are little-endian.
    const std::string expected = std::string("QLRG\1\0\0\0\1\0\0\0", 12) +
                                 std::string("\1\0K\1\0\0\0", 7) +
                                 std::string("\1\0V\4\0\0\0\4\0\0\0\x78\x56\x34\x12", 15);
    EXPECT_EQ(hiveBytes("HKEY_CURRENT_USER"), expected);
}

TEST_F(Registry, DamagedHiveIsAnErrorAndIsNotOverwritten) {
    const std::string damaged("QLRG\1\0\0\0\5\0\0\0\3\0ab", 16); // counts beyond the end
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the open below.
    std::ofstream(dir + "/HKEY_CURRENT_USER.hive", std::ios::binary) << damaged;
    HKEY key = 0;
    // An empty subkey names the root itself, so this failure cannot be put down to a missing key.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(
        RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(hiveBytes("HKEY_CURRENT_USER"), damaged);
}

TEST_F(Registry, AFailedWriteLosesNothing) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSubKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1, zero = 0;
    ASSERT_EQ(RegSetValueExA(key, "SuppressOrientar", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    const std::string before = hiveBytes("HKEY_CURRENT_USER");
    {
        // The header and key names already take more than 16 bytes, so a rewrite cannot fit. The
        // block ends the limit before the comparison, and writing zero over one makes a change
        // that slipped through visible.
        FileSizeLimit limit(16);
        EXPECT_NE(RegSetValueExA(key, "SuppressOrientar", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&zero), 4),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(hiveBytes("HKEY_CURRENT_USER"), before);
    RegCloseKey(key);
}

} // namespace
