// The class library's exceptions. They are thrown by pointer
// (`throw new CFileException(...)`, or the kind's Throw) and the catcher
// hands them back with Delete(), which frees those made on the heap.
#pragma once

#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
  public:
    // autoDelete false: the object is not on the heap and Delete() keeps it.
    explicit CException(bool autoDelete = true) : m_bAutoDelete(autoDelete) {}
    ~CException() override = default;

    // Frees an exception made on the heap; the catcher calls it once.
    void Delete();
    // A short text saying what failed; false when there is none.
    virtual bool GetErrorMessage(char* buffer, unsigned size) const;

  protected:
    bool m_bAutoDelete;
};

// An allocation that yields nothing.
class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
  public:
    CMemoryException() = default;
    // Throws the process's one out-of-memory exception: made at load, so that
    // reporting a failed allocation needs no allocation.
    [[noreturn]] static void Throw();
    // That exception itself (Delete() leaves it alone).
    static CMemoryException* Instance();
    bool GetErrorMessage(char* buffer, unsigned size) const override;

  private:
    struct Preallocated {};
    explicit CMemoryException(Preallocated) : CException(false) {}
};

// An operation that refuses its work.
class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
  public:
    [[noreturn]] static void Throw();
    bool GetErrorMessage(char* buffer, unsigned size) const override;
};

// A file operation that failed: a cause, the system's error number and the file.
class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
  public:
    enum Cause {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    explicit CFileException(int cause = none, long osError = -1, const char* fileName = nullptr);
    [[noreturn]] static void Throw(int cause, long osError = -1, const char* fileName = nullptr);
    // Throws with the cause that an errno value stands for.
    [[noreturn]] static void ThrowErrno(int error, const char* fileName = nullptr);
    static int ErrnoToCause(int error);
    bool GetErrorMessage(char* buffer, unsigned size) const override;

    int m_cause;
    long m_lOsError;
    CString m_strFileName;
};

// An archive that cannot go on: data ended early, a class it cannot make,
// an object of the wrong class, a bad back-reference or the wrong mode.
class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
  public:
    enum Cause {
        none,
        generic,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };
    explicit CArchiveException(int cause = none, const char* fileName = nullptr);
    [[noreturn]] static void Throw(int cause, const char* fileName = nullptr);
    bool GetErrorMessage(char* buffer, unsigned size) const override;

    int m_cause;
    CString m_strFileName;
};
