/*
 * Implements the sizing, editing and archiving of a growable float block. Growth goes through
 * SetSize, which keeps the size within the capacity and zeroes elements as they come into use;
 * inserting, setting past the end and loading all build on it. Removal only lowers the size, so
 * old values stay in the spare capacity until SetSize clears them on later growth.
 */
#include "core/cFloatArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cFloatArray, CObject, 0)

namespace {
constexpr int kMaxStoredCount = 0xFFFF;

std::unique_ptr<float[]> AllocateZeroed(int count) {
    // The trailing parentheses zero the block. The non-throwing form returns null on failure,
    // which becomes the class library's memory exception.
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
        // Slots past the size may still hold values from before a shrink or removal, so they are
        // cleared here.
        if (count > m_nSize) std::fill(m_pData.get() + m_nSize, m_pData.get() + count, 0.0f);
        m_nSize = count;
    } else {
        // With capacity 10 and step 4, a request for 11 gives capacity 14 and a request for 20
        // gives exactly 20. A negative step counts as 0.
        const int capacity = std::max(m_nMaxSize + std::max(m_nGrowBy, 0), count);
        // The old block is released only after the copy, so a failed allocation leaves the
        // elements and sizes as they were.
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
        // Fetched after SetSize, which may have moved the block. Inserting 2 values at index 1 of
        // 5 then moves 4 floats from index 1 to index 3; the ranges overlap, hence memmove.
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
        ar.WriteFloats(m_pData.get(), static_cast<size_t>(m_nSize));
    } else {
        uint16_t count = 0;
        ar >> count;
        // Replaces the previous size. A stored count of 0 frees the block, and the read below then
        // gets a null pointer with length 0.
        SetSize(count);
        ar.ReadFloats(m_pData.get(), count);
    }
}
