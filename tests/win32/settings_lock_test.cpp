// Settings files shared by processes: each change rewrites the whole file,
// so two processes changing one file at once must not lose each other's
// changes.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

// Also the stride between the processes' registry data: process 0 stores 0 to 999 and process 1
// stores 1000 to 1999, so a value from the wrong writer is noticed.
constexpr int kValuesPerProcess = 1000;

// A private folder, on a memory file system where there is one: every change
// is flushed to disk, and the test is about the lock, not the disk.
class SharedFolder {
  public:
    // Takes /dev/shm if it is a writable folder, then a non-empty TMPDIR, then /tmp. If mkdtemp
    // fails, path_ stays empty, which the destructor and the test both check.
    SharedFolder() {
        const char* tmp = std::getenv("TMPDIR");
        struct stat st {};
        const std::string base =
            stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
                ? "/dev/shm"
                : (tmp && *tmp ? tmp : "/tmp");
        std::string pattern = base + "/qlowin-shared-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    // FTW_DEPTH visits the contents before their folder, because a folder must be empty to be
    // removed. FTW_PHYS keeps the walk from following symbolic links out of it.
    ~SharedFolder() {
        if (!path_.empty())
            nftw(
                path_.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); },
                8, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would remove the folder while the other object still used it.
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Gives names such as "p1v42". The writers never share a name, so a missing one means a lost
// change and not an overwritten value.
std::string valueName(int process, int i) {
    return "p" + std::to_string(process) + "v" + std::to_string(i);
}

// One settings store: how a process sets its values, and whether a value is
// there afterwards.
struct Store {
    const char* name;
    // Runs in the writer processes, while has runs in the parent once they have ended.
    std::function<bool(const std::string& folder, int process, int i)> set;
    std::function<bool(const std::string& folder, int process, int i)> has;
};

const Store kStores[] = {
    {"iniFile",
     [](const std::string& folder, int process, int i) {
         // The name serves as its own value, so has can tell the right entry from a mixed-up one.
         const std::string key = valueName(process, i);
         return WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(),
                                           (folder + "/shared.ini").c_str()) != FALSE;
     },
     [](const std::string& folder, int process, int i) {
         const std::string key = valueName(process, i);
         // The longest name, such as "p1v999", fits easily. A missing entry gives the empty
         // default, which equals no name.
         char value[32] = {};
         GetPrivateProfileStringA("Shared", key.c_str(), "", value, sizeof value,
                                  (folder + "/shared.ini").c_str());
         return key == value;
     }},
    {"registryHive",
     [](const std::string&, int process, int i) {
         // The folder argument is unused: the hive is found through QLOWIN_REGISTRY_DIR, which the
         // test sets.
         HKEY key = 0;
         if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, 0, nullptr, &key,
                             nullptr) != ERROR_SUCCESS)
             return false;
         const DWORD data = DWORD(process * kValuesPerProcess + i);
         const LONG status = RegSetValueExA(key, valueName(process, i).c_str(), 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&data), sizeof data);
         RegCloseKey(key);
         return status == ERROR_SUCCESS;
     },
     [](const std::string&, int process, int i) {
         HKEY key = 0;
         if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, 0, &key) != ERROR_SUCCESS)
             return false;
         DWORD data = 0, size = sizeof data, type = 0;
         const LONG status = RegQueryValueExA(key, valueName(process, i).c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(&data), &size);
         RegCloseKey(key);
         return status == ERROR_SUCCESS && type == REG_DWORD &&
                data == DWORD(process * kValuesPerProcess + i);
     }},
};

// Lets GoogleTest print a failing parameter by name instead of as raw bytes.
void PrintTo(const Store& store, std::ostream* out) {
    *out << store.name;
}

class SharedSettings : public ::testing::TestWithParam<Store> {};

TEST_P(SharedSettings, TwoProcessesWritingAtOnceLoseNoValue) {
    const Store& store = GetParam();
    SharedFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Set before the fork so that both writers inherit it.
    setenv("QLOWIN_REGISTRY_DIR", folder.path().c_str(), 1);

    // Both writers wait on the pipe, so they start together.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int process = 0; process < 2; ++process) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // While a writer held its own copy of the write end, its read could not reach end of
            // file.
            close(start[1]);
            char go;
            // No byte is ever sent. End of file gives 0, which means go; a negative result is an
            // error.
            if (read(start[0], &go, 1) < 0) _exit(3);
            int failed = 0;
            for (int i = 0; i < kValuesPerProcess; ++i)
                failed += store.set(folder.path(), process, i) ? 0 : 1;
            // _exit skips destructors, so this copy of folder does not delete the directory under
            // the other writer, and the child does not run on into the parent's checks.
            _exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    close(start[0]);
    close(start[1]); // the writers' read returns: go
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }

    // Both writers have been waited for, so these reads see the final files. Counting the misses
    // reports the size of a loss in one failure instead of up to 2000.
    int missing = 0;
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kValuesPerProcess; ++i)
            if (!store.has(folder.path(), process, i)) ++missing;
    EXPECT_EQ(missing, 0);
    unsetenv("QLOWIN_REGISTRY_DIR");
}

// The name becomes part of the test's name, so it may hold letters, digits and underscores but no
// spaces.
INSTANTIATE_TEST_SUITE_P(Settings, SharedSettings, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
