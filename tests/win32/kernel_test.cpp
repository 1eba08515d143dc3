/*
 * Checks the kernel side of the win32 layer against the real system: named shared memory,
 * environment variables and child processes. The process tests start small system programs and
 * judge by their exit codes, all through runToEnd(). Mapping names, variables and registered
 * programs outlive a single call, so the tests use names of their own and undo what they set.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/qlowin.h"

namespace {

// The process id keeps test runs going on at the same time from sharing a mapping.
std::string uniqueName(const char* stem) {
    return std::string(stem) + std::to_string(getpid());
}

TEST(FileMapping, CreateOpenShareAndVanishWithTheCreator) {
    const std::string name = uniqueName("QlowinTestMap");
    // Clears what earlier calls left behind, so that the check for ERROR_SUCCESS is about this
    // creation.
    SetLastError(0);
    const HANDLE created =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 92, name.c_str());
    ASSERT_NE(created, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* a = static_cast<unsigned char*>(MapViewOfFile(created, FILE_MAP_ALL_ACCESS, 0, 0, 92));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[91], 0);
    a[5] = 0x5A;

    // Creating under a name in use still gives a valid handle, to the existing mapping; only the
    // last error tells the two cases apart.
    const HANDLE again =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 92, name.c_str());
    ASSERT_NE(again, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    const HANDLE opened = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(opened, 0u);
    // A length of 0 maps the whole object. The byte written through a shows up here, so both views
    // share the same memory.
    auto* b = static_cast<unsigned char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[5], 0x5A);
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 93), nullptr); // beyond its end

    EXPECT_TRUE(UnmapViewOfFile(b));
    EXPECT_FALSE(UnmapViewOfFile(b));
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(created));
    EXPECT_FALSE(CloseHandle(created));
    EXPECT_EQ(a[5], 0x5A); // the view outlives the handle
    UnmapViewOfFile(a);
    // The handles are closed and both views unmapped by now, so the name is gone too.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileMapping, RefusesWhatItCannotBe) {
    // Refused in turn: a size of 0 with no file behind it, a mapping without a name, and a handle
    // that was not given out.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "X"), 0u);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, nullptr), 0u);
    EXPECT_EQ(MapViewOfFile(0x12345678u, FILE_MAP_READ, 0, 0, 4), nullptr);
}

TEST(Environment, SetGetAndRemove) {
    EXPECT_TRUE(SetEnvironmentVariableA("QLOWIN_TEST_VAR", "value"));
    char buf[16];
    EXPECT_EQ(GetEnvironmentVariableA("QLOWIN_TEST_VAR", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "value");
    char tiny[3];
    // On success the length leaves out the terminator, 5 for "value"; when the buffer is too small
    // the answer is the room needed with it, 6.
    EXPECT_EQ(GetEnvironmentVariableA("QLOWIN_TEST_VAR", tiny, sizeof tiny), 6u);
    EXPECT_TRUE(SetEnvironmentVariableA("QLOWIN_TEST_VAR", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("QLOWIN_TEST_VAR", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // A name cannot hold the sign that parts it from its value.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

// Starts the program, waits up to 10 seconds and returns its exit code. args ends with a null and
// leaves out the program's own name. 0xDEAD means the program did not start and 0xBEEF that no
// code was read; neither can be mistaken for the 0 or 1 the tests expect.
DWORD runToEnd(const char* program, const char* const* args) {
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{sizeof(STARTUPINFOA), 0, 0};
    if (!qlowinCreateProcess(program, args, &si, &pi)) return 0xDEAD;
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0xBEEF;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(Process, StartsWithAnArgumentListAndTheEnvironment) {
    // A path with blanks stays one argument.
    char dir[] = "/tmp/qlowin proc XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/a file; echo no";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // If the path went through a shell or were split at its blanks, test would not see one
    // existing file and would not answer 0.
    const char* exists[] = {"-f", file.c_str(), nullptr};
    EXPECT_EQ(runToEnd("/usr/bin/test", exists), 0u);
    const char* missing[] = {"-f", "/nonexistent/file", nullptr};
    EXPECT_EQ(runToEnd("/usr/bin/test", missing), 1u);
    std::remove(file.c_str());
    rmdir(dir);

    // Variables set in this process reach the child.
    const char* var[] = {"QLOWIN_INHERITED", nullptr};
    // Removed first, in case the variable came in from outside; printenv answers 1 for a variable
    // that is not set.
    SetEnvironmentVariableA("QLOWIN_INHERITED", nullptr);
    EXPECT_EQ(runToEnd("/usr/bin/printenv", var), 1u);
    SetEnvironmentVariableA("QLOWIN_INHERITED", "yes");
    EXPECT_EQ(runToEnd("/usr/bin/printenv", var), 0u);
    SetEnvironmentVariableA("QLOWIN_INHERITED", nullptr);
}

TEST(Process, EntriesAreSettingsNotSearches) {
    // A bare name is never looked up along a search path.
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(qlowinCreateProcess("true", nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    qlowinRegisterProgram("truth", "/bin/true");
    char path[64];
    EXPECT_GT(qlowinProgramPath("truth", path, sizeof path), 0u);
    EXPECT_STREQ(path, "/bin/true");
    EXPECT_EQ(runToEnd("truth", nullptr), 0u);
    // The variable, named after the entry in capitals, goes before the registered path.
    SetEnvironmentVariableA("QLOWIN_PROGRAM_TRUTH", "/bin/false");
    EXPECT_EQ(runToEnd("truth", nullptr), 1u);
    // A setting that leads nowhere makes the start fail; the registered /bin/true is not used in
    // its place.
    SetEnvironmentVariableA("QLOWIN_PROGRAM_TRUTH", "/nonexistent/program");
    EXPECT_FALSE(qlowinCreateProcess("truth", nullptr, nullptr, &pi));
    // Both settings last for the whole process, so they are taken back for later tests.
    SetEnvironmentVariableA("QLOWIN_PROGRAM_TRUTH", nullptr);
    qlowinRegisterProgram("truth", nullptr);
}

} // namespace
