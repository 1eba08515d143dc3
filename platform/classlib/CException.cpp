// The exception base and its four kinds.
#include "platform/classlib/CException.h"

#include <cerrno>
#include <cstdio>

// Raises the library's failures and puts them into words. Out of memory throws a pointer to one
// static object; the other kinds throw a new object, which the catcher's Delete frees. An errno
// value becomes a cause in ErrnoToCause, and GetErrorMessage later uses a cause as the index into
// a table of texts. Those tables follow the order of the Cause enums, so a cause added or moved
// there needs the same change here.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {
bool copyMessage(char* buffer, unsigned size, const char* text) {
    if (!buffer || size == 0) return false;
    // Cuts the text to fit and still ends it with a null: size 4 turns "out of memory" into "out",
    // and the answer is true all the same.
    std::snprintf(buffer, size, "%s", text);
    return true;
}
} // namespace

// Base
void CException::Delete() {
    // The static out-of-memory instance carries false, since it never came from new. After a true
    // flag the object is gone.
    if (m_bAutoDelete) delete this;
}

bool CException::GetErrorMessage(char* buffer, unsigned size) const {
    // Leaves an empty string, so that a caller who ignores the false answer reads no stale bytes.
    if (buffer && size) buffer[0] = '\0';
    return false;
}

// Out of memory
CMemoryException* CMemoryException::Instance() {
    // Constructed on the first call and shared by every later one; its static storage spares a new
    // when memory has run out.
    static CMemoryException instance{Preallocated{}};
    return &instance;
}

void CMemoryException::Throw() {
    throw Instance();
}

bool CMemoryException::GetErrorMessage(char* buffer, unsigned size) const {
    return copyMessage(buffer, size, "out of memory");
}

// Not supported
void CNotSupportedException::Throw() {
    throw new CNotSupportedException;
}

bool CNotSupportedException::GetErrorMessage(char* buffer, unsigned size) const {
    return copyMessage(buffer, size, "operation not supported");
}

// File
CFileException::CFileException(int cause, long osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : "") {}

void CFileException::Throw(int cause, long osError, const char* fileName) {
    throw new CFileException(cause, osError, fileName);
}

void CFileException::ThrowErrno(int error, const char* fileName) {
    // Keeps the errno value beside the cause, because several values share one: ENOSPC and EDQUOT
    // both become diskFull.
    Throw(ErrnoToCause(error), error, fileName);
}

int CFileException::ErrnoToCause(int error) {
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return generic;
    }
}

bool CFileException::GetErrorMessage(char* buffer, unsigned size) const {
    static const char* const texts[] = {"no error",
                                        "file error",
                                        "file not found",
                                        "bad path",
                                        "too many open files",
                                        "access denied",
                                        "invalid file",
                                        "cannot remove directory",
                                        "directory full",
                                        "bad seek",
                                        "hardware I/O error",
                                        "sharing violation",
                                        "lock violation",
                                        "disk full",
                                        "end of file"};
    // m_cause is a public int, so it is checked before it indexes: endOfFile is 14, the last of
    // the 15 texts, and -1 or 15 gives "file error".
    const char* text = m_cause >= 0 && m_cause <= endOfFile ? texts[m_cause] : "file error";
    if (!buffer || size == 0) return false;
    if (m_strFileName.IsEmpty())
        std::snprintf(buffer, size, "%s", text);
    else
        std::snprintf(buffer, size, "%s: %s", text, m_strFileName.GetString());
    return true;
}

// Archive
CArchiveException::CArchiveException(int cause, const char* fileName)
    : m_cause(cause), m_strFileName(fileName ? fileName : "") {}

void CArchiveException::Throw(int cause, const char* fileName) {
    throw new CArchiveException(cause, fileName);
}

bool CArchiveException::GetErrorMessage(char* buffer, unsigned size) const {
    // Indexed by this class's own Cause, whose numbers differ from the file kind's: endOfFile is 3
    // here and 14 there.
    static const char* const texts[] = {
        "no error",         "archive error",         "archive is read-only",
        "end of archive",   "archive is write-only", "bad object index",
        "unexpected class", "unknown schema"};
    return copyMessage(buffer, size,
                       m_cause >= 0 && m_cause <= badSchema ? texts[m_cause] : "archive error");
}
