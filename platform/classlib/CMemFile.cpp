// Memory file: owned storage growing by steps, or a caller's block read in place.
#include "platform/classlib/CMemFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/classlib/CException.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

// Construction
CMemFile::CMemFile(unsigned growBytes) : m_nGrowBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(const void* buffer, unsigned size) : m_nGrowBytes(1024) {
    Attach(buffer, size);
}

void CMemFile::Attach(const void* buffer, unsigned size) {
    Close();
    m_data = static_cast<const uint8_t*>(buffer);
    m_length = buffer ? size : 0;
    m_attached = true;
}

bool CMemFile::Open(const char*, unsigned, CFileException* error) {
    if (error) error->m_cause = CFileException::generic;
    CNotSupportedException::Throw();
}

// Reading and writing
unsigned CMemFile::Read(void* buffer, unsigned count) {
    if (m_position >= m_length) return 0;
    const size_t left = m_length - m_position;
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return static_cast<unsigned>(n);
}

void CMemFile::Write(const void* buffer, unsigned count) {
    if (m_attached) CFileException::Throw(CFileException::accessDenied, EACCES);
    if (count == 0) return;
    const size_t end = m_position + count;
    if (end > m_capacity) Grow(end);
    if (m_position > m_length) // a seek past the end leaves zeros behind it
        std::memset(m_owned.get() + m_length, 0, m_position - m_length);
    std::memcpy(m_owned.get() + m_position, buffer, count);
    m_position = end;
    if (end > m_length) m_length = end;
}

// Capacity grows in whole steps, at least doubling, so that a long run of
// small writes copies each byte a bounded number of times; a failed
// allocation is the out-of-memory exception.
void CMemFile::Grow(size_t needed) {
    const size_t step = m_nGrowBytes;
    const size_t wanted = needed > 2 * m_capacity ? needed : 2 * m_capacity;
    size_t capacity = (wanted + step - 1) / step * step;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[capacity]);
    if (!storage && wanted != needed) {
        // No room to double: the bare need may still fit.
        capacity = (needed + step - 1) / step * step;
        storage.reset(new (std::nothrow) uint8_t[capacity]);
    }
    if (!storage) CMemoryException::Throw();
    if (m_length) std::memcpy(storage.get(), m_owned.get(), m_length);
    m_owned = std::move(storage);
    m_capacity = capacity;
    m_data = m_owned.get();
}

// Position
uint64_t CMemFile::Seek(int64_t offset, int from) {
    const int64_t base = from == current ? static_cast<int64_t>(m_position)
                         : from == end   ? static_cast<int64_t>(m_length)
                                         : 0;
    const int64_t at = base + offset;
    if (at < 0) CFileException::Throw(CFileException::badSeek, EINVAL);
    m_position = static_cast<size_t>(at);
    return m_position;
}

// Closing drops the bytes held (an attached block is only forgotten).
void CMemFile::Close() {
    m_owned.reset();
    m_capacity = 0;
    m_data = nullptr;
    m_attached = false;
    m_length = 0;
    m_position = 0;
}
