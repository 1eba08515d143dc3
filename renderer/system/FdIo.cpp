// Signal-safe descriptor transfers.
#include "renderer/system/FdIo.h"

#include <unistd.h>

#include <cerrno>

ssize_t fdReadSome(int fd, unsigned char* to, size_t n) {
    ssize_t got;
    // EINTR means the signal came before any byte moved, so repeating the same call loses nothing.
    do {
        got = ::read(fd, to, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool fdReadAll(int fd, unsigned char* to, size_t n) {
    while (n > 0) {
        const ssize_t got = fdReadSome(fd, to, n);
        // Zero is the end of the file; bytes already stored stay in the buffer, but their count
        // isn't reported.
        if (got <= 0) return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool fdWriteAll(int fd, const unsigned char* from, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}
