// A file in memory: it grows by a step as it is written and reports its
// length; or it reads a block that the caller attached (the block stays the
// caller's and is never written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/classlib/CFile.h"

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
  public:
    explicit CMemFile(unsigned growBytes = 1024);
    // Reads the caller's block of size bytes.
    CMemFile(const void* buffer, unsigned size);
    ~CMemFile() override = default;

    // Reads the caller's block of size bytes from its start, dropping what was held.
    void Attach(const void* buffer, unsigned size);
    // The bytes held: GetLength() of them.
    const uint8_t* GetData() const { return m_data; }

    bool Open(const char* fileName, unsigned flags, CFileException* error = nullptr) override;
    unsigned Read(void* buffer, unsigned count) override;
    // Writing past the capacity grows it by whole steps; an attached block
    // refuses writing with the file exception (access denied).
    void Write(const void* buffer, unsigned count) override;
    uint64_t Seek(int64_t offset, int from) override;
    uint64_t GetPosition() const override { return m_position; }
    uint64_t GetLength() const override { return m_length; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

  private:
    void Grow(size_t needed);

    unsigned m_nGrowBytes;
    std::unique_ptr<uint8_t[]> m_owned; // storage of a growing file
    size_t m_capacity = 0;
    const uint8_t* m_data = nullptr; // the owned storage or the attached block
    bool m_attached = false;
    size_t m_length = 0;
    size_t m_position = 0;
};
