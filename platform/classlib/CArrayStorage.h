// The storage and operations that the class library's arrays share: a
// contiguous block that grows by a step. Indices are the caller's to keep in
// range (0 to size - 1 for reading and writing); negative sizes and counts
// are refused with the not-supported exception, and a failed allocation is
// the out-of-memory exception.
#pragma once

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/classlib/CException.h"

template <class T> class CArrayStorage {
  public:
    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }

    // New elements are zero (null for pointers). growBy -1 keeps the step;
    // a step of 0 lets the array choose one from its size.
    void SetSize(int newSize, int growBy = -1) {
        if (newSize < 0) CNotSupportedException::Throw();
        if (growBy >= 0) m_nGrowBy = growBy;
        Reserve(static_cast<size_t>(newSize));
        m_data.resize(static_cast<size_t>(newSize), T());
    }
    void RemoveAll() { m_data.clear(); }
    // Gives back the capacity beyond the size.
    void FreeExtra() { m_data.shrink_to_fit(); }

    T GetAt(int index) const { return m_data[static_cast<size_t>(index)]; }
    void SetAt(int index, T value) { m_data[static_cast<size_t>(index)] = value; }
    T& ElementAt(int index) { return m_data[static_cast<size_t>(index)]; }
    const T& ElementAt(int index) const { return m_data[static_cast<size_t>(index)]; }
    T operator[](int index) const { return GetAt(index); }
    T& operator[](int index) { return ElementAt(index); }
    const T* GetData() const { return m_data.data(); }
    T* GetData() { return m_data.data(); }

    // Stores at the index, growing the size to index + 1 first when needed.
    void SetAtGrow(int index, T value) {
        if (index < 0) CNotSupportedException::Throw();
        if (index >= GetSize()) SetSize(index + 1);
        m_data[static_cast<size_t>(index)] = value;
    }
    // Appends; answers the new element's index.
    int Add(T value) {
        Reserve(m_data.size() + 1);
        m_data.push_back(value);
        return GetSize() - 1;
    }
    // Inserts count copies before the index; an index at or past the size
    // grows the array to index + count, the gap zero.
    void InsertAt(int index, T value, int count = 1) {
        if (index < 0 || count < 0) CNotSupportedException::Throw();
        const size_t at = static_cast<size_t>(index), n = static_cast<size_t>(count);
        if (at >= m_data.size()) {
            SetSize(index + count);
        } else {
            Reserve(m_data.size() + n);
            m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(at), n, T());
        }
        std::fill_n(m_data.begin() + static_cast<std::ptrdiff_t>(at), n, value);
    }
    // Removes count elements from the index (the caller keeps them in range).
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0) CNotSupportedException::Throw();
        auto first = m_data.begin() + index;
        m_data.erase(first, first + count);
    }

  protected:
    CArrayStorage() = default;

  private:
    // Capacity grows by the step, so that elements added one by one do not
    // move the block each time.
    void Reserve(size_t needed) {
        if (needed <= m_data.capacity()) return;
        size_t step = static_cast<size_t>(m_nGrowBy);
        if (step == 0) step = std::clamp<size_t>(m_data.size() / 8, 4, 1024);
        const size_t capacity = std::max(needed, m_data.capacity() + step);
        try {
            m_data.reserve(capacity);
        } catch (const std::bad_alloc&) {
            CMemoryException::Throw();
        } catch (const std::length_error&) {
            CMemoryException::Throw();
        }
    }

    std::vector<T> m_data;
    int m_nGrowBy = 0;
};
