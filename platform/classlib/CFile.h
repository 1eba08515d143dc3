// A file object over a POSIX descriptor: either borrowed from the caller
// (never closed here, left positioned after what was read or written) or
// opened by name (closed with the object).
#pragma once

#include <cstdint>

#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CFileException;

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
  public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,     // create, or empty an existing file
        modeNoTruncate = 0x2000, // with modeCreate: keep an existing file's bytes
        typeText = 0x4000,       // text files only
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile();
    // Works on the caller's open descriptor without taking it over.
    explicit CFile(int fd);
    // Opens the named file; a failure throws the file exception.
    CFile(const char* fileName, unsigned flags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the named file; a failure answers false and, when given, fills error.
    virtual bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr);
    // Reads up to count bytes; answers how many came (0 at the end).
    virtual unsigned Read(void* buffer, unsigned count);
    // Writes all count bytes or throws the file exception.
    virtual void Write(const void* buffer, unsigned count);
    virtual uint64_t Seek(int64_t offset, int from);
    uint64_t SeekToBegin() { return Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    // Writes go straight to the descriptor; nothing is held back here.
    virtual void Flush();
    // Closes a file opened by name; forgets a borrowed descriptor.
    virtual void Close();
    // Close without raising anything.
    virtual void Abort();

    const CString& GetFileName() const { return m_strFileName; }

    int m_hFile;

  protected:
    // The two endings of Open, shared with the stream file: a failure fills
    // error from errno (ENOENT for a null name) and answers false; a success
    // keeps the descriptor, closed on delete, and answers true.
    static bool OpenFailed(const char* fileName, CFileException* error);
    bool Opened(int fd, const char* fileName);

    bool m_bCloseOnDelete;
    CString m_strFileName;
};
