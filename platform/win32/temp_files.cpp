// Temporary file names in the system's temporary folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win32/win32_kernel.h"

namespace {
// Where the next search for a free number starts; moves on with every name
// handed out, so names of one process do not collide with each other.
unsigned g_nextUnique = 0;

// Adds no slash between path and prefix, so path must end with one, as GetTempPathA's result does.
// "/tmp/", "abcd" and 0x1F give "/tmp/abc001F.tmp".
std::string FormName(const char* path, const char* prefix, unsigned unique) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", unique & 0xFFFFu);
    return std::string(path) + std::string(prefix ? prefix : "").substr(0, 3) + digits + ".tmp";
}
} // namespace

extern "C" DWORD GetTempPathA(DWORD size, char* buffer) {
    const char* base = std::getenv("TMPDIR");
    std::string path = base && *base ? base : "/tmp";
    if (path.back() != '/') path += '/';
    const DWORD n = static_cast<DWORD>(path.size());
    // The size needed counts the terminator, the length on success does not: for "/tmp/", size 5
    // writes nothing and answers 6, size 6 answers 5.
    if (!buffer || size <= n) return n + 1;
    std::memcpy(buffer, path.c_str(), n + 1);
    return n;
}

extern "C" UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* name) {
    if (!path || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (unique != 0) {
        const std::string formed = FormName(path, prefix, unique);
        // MAX_PATH includes the terminator, so the longest name accepted has 259 characters.
        if (formed.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(name, formed.c_str(), formed.size() + 1);
        return unique & 0xFFFFu;
    }
    // Mixing process id and time makes it likely that processes start their searches at different
    // numbers.
    if (g_nextUnique == 0)
        g_nextUnique =
            (static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
    for (unsigned tries = 0; tries < 0xFFFFu; ++tries) {
        // Runs through 1..65535 and wraps: a counter of 65534 gives 65535, the next gives 1. Zero
        // is kept free because it reports failure.
        const unsigned number = (g_nextUnique++ % 0xFFFFu) + 1; // never 0
        const std::string formed = FormName(path, prefix, number);
        if (formed.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // O_EXCL makes the check for a free name and the creation one step, so two processes
        // cannot both get the same file.
        const int fd = ::open(formed.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(name, formed.c_str(), formed.size() + 1);
            return number;
        }
        // Only a taken name is worth another number; other errors end the search at once.
        if (errno != EEXIST) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
            return 0;
        }
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
}
