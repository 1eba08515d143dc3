#include "core/cFloatArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cFloatArray, CObject, 0)

namespace {
constexpr int kMaxStoredCount = 0xFFFF;

// The elements go through the archive in runs: each float as its 32-bit
// pattern, little-endian, as the archive writes single floats. A
// little-endian host holds them in that form already and copies them whole.
constexpr int kFloatsPerRun = 1024;
constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

void WriteFloats(CArchive& ar, const float* values, int count) {
    if (kHostIsLittleEndian) {
        if (count > 0) ar.Write(values, static_cast<unsigned>(count) * 4);
        return;
    }
    uint8_t run[kFloatsPerRun * 4];
    for (int at = 0; at < count; at += kFloatsPerRun) {
        const int n = std::min(kFloatsPerRun, count - at);
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &values[at + i], 4);
            for (int b = 0; b < 4; ++b)
                run[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
        ar.Write(run, static_cast<unsigned>(4 * n));
    }
}

void ReadFloats(CArchive& ar, float* values, int count) {
    if (kHostIsLittleEndian) {
        if (count > 0) ar.ReadExact(values, static_cast<unsigned>(count) * 4);
        return;
    }
    uint8_t run[kFloatsPerRun * 4];
    for (int at = 0; at < count; at += kFloatsPerRun) {
        const int n = std::min(kFloatsPerRun, count - at);
        ar.ReadExact(run, static_cast<unsigned>(4 * n));
        for (int i = 0; i < n; ++i) {
            uint32_t bits = 0;
            for (int b = 0; b < 4; ++b)
                bits |= static_cast<uint32_t>(run[4 * i + b]) << (8 * b);
            std::memcpy(&values[at + i], &bits, 4);
        }
    }
}

std::unique_ptr<float[]> AllocateZeroed(int count) {
    float* block = new (std::nothrow) float[static_cast<size_t>(count)]();
    if (!block) CMemoryException::Throw();
    return std::unique_ptr<float[]>(block);
}
} // namespace

// Sizing
void cFloatArray::SetSize(int count, int growBy) {
    if (count < 0) CNotSupportedException::Throw();
    if (growBy != -1) m_nGrowBy = growBy;
    if (count == 0) {
        m_pData.reset();
        m_nSize = m_nMaxSize = 0;
    } else if (!m_pData) {
        m_pData = AllocateZeroed(count);
        m_nSize = m_nMaxSize = count;
    } else if (count <= m_nMaxSize) {
        if (count > m_nSize) std::fill(m_pData.get() + m_nSize, m_pData.get() + count, 0.0f);
        m_nSize = count;
    } else {
        const int capacity = std::max(m_nMaxSize + std::max(m_nGrowBy, 0), count);
        std::unique_ptr<float[]> grown = AllocateZeroed(capacity);
        std::copy(m_pData.get(), m_pData.get() + m_nSize, grown.get());
        m_pData = std::move(grown);
        m_nSize = count;
        m_nMaxSize = capacity;
    }
}

// Element edits
void cFloatArray::SetAtGrow(int index, float value) {
    if (index < 0) CNotSupportedException::Throw();
    if (index >= m_nSize) SetSize(index + 1);
    m_pData[index] = value;
}
void cFloatArray::InsertAt(int index, float value, int count) {
    if (index < 0 || count < 0) CNotSupportedException::Throw();
    if (count == 0) return;
    if (index < m_nSize) {
        const int oldSize = m_nSize;
        SetSize(m_nSize + count);
        float* data = m_pData.get();
        std::memmove(data + index + count, data + index,
                     static_cast<size_t>(oldSize - index) * sizeof(float));
    } else {
        SetSize(index + count);
    }
    std::fill(m_pData.get() + index, m_pData.get() + index + count, value);
}
void cFloatArray::RemoveAt(int index, int count) {
    if (index < 0 || count < 0 || index + count > m_nSize) CNotSupportedException::Throw();
    float* data = m_pData.get();
    std::memmove(data + index, data + index + count,
                 static_cast<size_t>(m_nSize - index - count) * sizeof(float));
    m_nSize -= count;
}

// Archive form
void cFloatArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        // The count field has 16 bits: a larger array would be written wrong.
        if (m_nSize > kMaxStoredCount) CArchiveException::Throw(CArchiveException::generic);
        ar << static_cast<uint16_t>(m_nSize);
        WriteFloats(ar, m_pData.get(), m_nSize);
    } else {
        uint16_t count = 0;
        ar >> count;
        SetSize(count);
        ReadFloats(ar, m_pData.get(), count);
    }
}
