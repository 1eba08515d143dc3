// Descriptor-based file object.
#include "platform/classlib/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/classlib/CException.h"

// Moves bytes through a POSIX descriptor and reports failed reads, writes and seeks as file
// exceptions. Opening by name ends in OpenFailed or Opened, and Opened alone marks the descriptor
// as owned. The destructor, Close and Abort close it only under that mark, so a borrowed
// descriptor is merely forgotten.
IMPLEMENT_DYNAMIC(CFile, CObject)

// Construction and opening
CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(false) {}

CFile::CFile(int fd) : m_hFile(fd), m_bCloseOnDelete(false) {}

CFile::CFile(const char* fileName, unsigned flags) : CFile() {
    CFileException error;
    if (!Open(fileName, flags, &error))
        CFileException::Throw(error.m_cause, error.m_lOsError, fileName);
}

CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) ::close(m_hFile);
}

bool CFile::Open(const char* fileName, unsigned flags, CFileException* error) {
    // The file held before is dropped first, so it is gone even when the new open fails.
    Abort();
    int oflags = O_CLOEXEC;
    // The low two bits choose the access and the rest is tested apart: modeCreate with modeWrite
    // is 0x1001, whose low bits give 1, so the file opens with O_WRONLY, O_CREAT and O_TRUNC.
    switch (flags & 3u) {
    case modeWrite:
        oflags |= O_WRONLY;
        break;
    case modeReadWrite:
        oflags |= O_RDWR;
        break;
    default:
        oflags |= O_RDONLY;
        break;
    }
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    const int fd = fileName ? ::open(fileName, oflags, 0666) : -1;
    if (fd < 0) return OpenFailed(fileName, error);
    return Opened(fd, fileName);
}

bool CFile::OpenFailed(const char* fileName, CFileException* error) {
    const int e = fileName ? errno : ENOENT;
    if (error) {
        error->m_cause = CFileException::ErrnoToCause(e);
        error->m_lOsError = e;
        error->m_strFileName = fileName;
    }
    return false;
}

bool CFile::Opened(int fd, const char* fileName) {
    m_hFile = fd;
    m_bCloseOnDelete = true;
    m_strFileName = fileName;
    return true;
}

// Reading and writing
unsigned CFile::Read(void* buffer, unsigned count) {
    auto* bytes = static_cast<char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        // A read may bring less than asked: with count 10 and 4 bytes received, the next call asks
        // for 6 at bytes + 4. Only the end of the data makes the result short.
        const ssize_t n = ::read(m_hFile, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CFileException::ThrowErrno(errno, m_strFileName);
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, unsigned count) {
    const auto* bytes = static_cast<const char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_hFile, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CFileException::ThrowErrno(errno, m_strFileName);
        // Zero bytes written would leave done unchanged and repeat the loop forever, so it is
        // raised as a full disk.
        if (n == 0) CFileException::Throw(CFileException::diskFull, 0, m_strFileName);
        done += static_cast<unsigned>(n);
    }
}

// Position and length
uint64_t CFile::Seek(int64_t offset, int from) {
    const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (at < 0) CFileException::Throw(CFileException::badSeek, errno, m_strFileName);
    return static_cast<uint64_t>(at);
}

uint64_t CFile::GetPosition() const {
    const off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
    if (at < 0) CFileException::Throw(CFileException::badSeek, errno, m_strFileName);
    return static_cast<uint64_t>(at);
}

uint64_t CFile::GetLength() const {
    struct stat st {};
    if (::fstat(m_hFile, &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<uint64_t>(st.st_size);
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        CFileException::Throw(CFileException::invalidFile, EBADF, m_strFileName);
}

// Closing
void CFile::Close() {
    // An interrupted close counts as closed and is not tried again.
    if (m_hFile != hFileNull && m_bCloseOnDelete && ::close(m_hFile) != 0 && errno != EINTR) {
        // Forgotten before the throw, so that the destructor does not close the same number a
        // second time.
        m_hFile = hFileNull;
        CFileException::ThrowErrno(errno, m_strFileName);
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
}

void CFile::Abort() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
}
