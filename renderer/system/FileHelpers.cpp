// File opening helpers and name comparison.
#include "renderer/system/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

// A relative name with a directory to retry in.
bool retryable(const char* directory, const char* name) {
    // An empty directory is refused because joining it with "a" would give "/a", a name at the
    // file system's root.
    return directory != nullptr && directory[0] != '\0' && name[0] != '/';
}

bool isDash(const char* name) {
    // The second byte is read only after a dash, so an empty name is not read past its terminator.
    return name[0] == '-' && name[1] == '\0';
}

} // namespace

// Flag translation bit by bit; text and binary mean nothing here.
int posixOpenFlags(int flags) {
    int result = O_RDONLY;
    // The access mode is one value, not a set of bits, so it is assigned while the later flags are
    // or-ed in. Read-write is tested first and wins if both bits are set. For example, 0x0301
    // becomes O_WRONLY | O_CREAT | O_TRUNC.
    if ((flags & ZB_O_RDWR) != 0) {
        result = O_RDWR;
    } else if ((flags & ZB_O_WRONLY) != 0) {
        result = O_WRONLY;
    }
    if ((flags & ZB_O_APPEND) != 0) result |= O_APPEND;
    if ((flags & ZB_O_CREAT) != 0) result |= O_CREAT;
    if ((flags & ZB_O_TRUNC) != 0) result |= O_TRUNC;
    if ((flags & ZB_O_EXCL) != 0) result |= O_EXCL;
    return result;
}

unsigned posixPermission(int permission) {
    unsigned mode = 0;
    // Only owner bits are produced, so 0x0180 gives mode 0600 and group and others get nothing.
    if ((permission & ZB_S_IREAD) != 0) mode |= S_IRUSR;
    if ((permission & ZB_S_IWRITE) != 0) mode |= S_IWUSR;
    return mode;
}

// The directory's first length bytes, a slash and the name with its terminator.
char* joinDirName(const char* directory, size_t length, const char* name) {
    const size_t n = std::strlen(name);
    // The two extra bytes hold the slash and the terminator: "tex" with length 3 and "a.z" need 3
    // + 3 + 2 = 8. Only length bytes of directory are read, so it needs no terminator there.
    auto* path = static_cast<char*>(allocBytes(length + n + 2));
    if (path == nullptr) return nullptr;
    std::memcpy(path, directory, length);
    path[length] = '/';
    std::memcpy(path + length + 1, name, n + 1);
    return path;
}

// Descriptor opening.
int ourOpen(const char* name, int flags, int permission) {
    if (name == nullptr) return -1;
    return ::open(name, posixOpenFlags(flags), posixPermission(permission));
}

int ourCreat(const char* name, int permission) {
    int flags = ZB_O_WRONLY | ZB_O_CREAT | ZB_O_TRUNC;
    // The binary bit arrives inside the permission, so it is moved to the flags and stripped from
    // the mode passed on.
    if ((permission & ZB_O_BINARY) != 0) flags |= ZB_O_BINARY;
    return ourOpen(name, flags, permission & ~ZB_O_BINARY);
}

int openPath(const char* directory, const char* name, int flags, int permission) {
    if (name == nullptr) return -1;
    const int fd = ourOpen(name, flags, permission);
    // Any failure leads to the retry, not just a missing file. With ZB_O_CREAT the second attempt
    // can therefore create the file under the directory.
    if (fd >= 0 || !retryable(directory, name)) return fd;
    char* path = joinDirName(directory, std::strlen(directory), name);
    if (path == nullptr) return -1;
    const int retried = ourOpen(path, flags, permission);
    freeBytes(path);
    return retried;
}

FILE* fopenPath(const char* directory, const char* name, const char* mode) {
    if (name == nullptr) return nullptr;
    FILE* file = std::fopen(name, mode);
    // The same retry rule as openPath; the joined path is needed only during the open call.
    if (file != nullptr || !retryable(directory, name)) return file;
    char* path = joinDirName(directory, std::strlen(directory), name);
    if (path == nullptr) return nullptr;
    file = std::fopen(path, mode);
    freeBytes(path);
    return file;
}

// The standard streams under "-".
int openFd(const char* directory, const char* name, int flags) {
    if (name == nullptr) return -1;
    if (isDash(name)) {
        // Neither standard stream serves both directions. Read-write is tested before write-only,
        // the same precedence as in posixOpenFlags.
        if ((flags & ZB_O_RDWR) != 0) return -1;
        return (flags & ZB_O_WRONLY) != 0 ? STDOUT_FILENO : STDIN_FILENO;
    }
    return openPath(directory, name, flags, ZB_S_IREAD | ZB_S_IWRITE);
}

int createFd(const char* name, int permission) {
    if (name == nullptr) return -1;
    if (isDash(name)) return STDOUT_FILENO;
    return ourCreat(name, permission);
}

FILE* openFile(const char* directory, const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    // Only the first letter of the mode counts, so "r+" also gives stdin, while "w" and "a" give
    // stdout.
    if (isDash(name)) return mode[0] == 'r' ? stdin : stdout;
    return fopenPath(directory, name, mode);
}

// Case folding of A to Z only, as names are compared byte for byte otherwise.
int nameCmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        // Comparing before the terminator test stops at the end of the shorter name: "ab" against
        // "abc" differs at '\0' and 'c'. The answer 1 carries no order, so it can't be used for
        // sorting.
        if (x != y) return 1;
        if (x == '\0') return 0;
    }
}

int bytesEqual(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0 ? 1 : 0;
}
