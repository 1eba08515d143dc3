// A file object over a runtime stream: borrowed from the caller (never
// closed here) or opened by name for text (closed with the object).
#pragma once

#include <cstdio>

#include "platform/classlib/CFile.h"

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
  public:
    CStdioFile();
    explicit CStdioFile(std::FILE* stream);
    // Opens the named file (text unless typeBinary); a failure throws the file exception.
    CStdioFile(const char* fileName, unsigned flags);
    ~CStdioFile() override;

    // Writes the text as it is (a line ends where the text has its '\n').
    void WriteString(const char* text);
    // Reads one line without its '\n'; false at the end of the file.
    bool ReadString(CString& line);

    bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr) override;
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    uint64_t Seek(int64_t offset, int from) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    std::FILE* m_pStream;
};
