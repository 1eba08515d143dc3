#include "core/cQLOdwordarray.h"

#include <cstring>

IMPLEMENT_SERIAL(cQLOdwordarray, cQLOarray, 100)

namespace {
constexpr int32_t kDWordKind = 3;

uint32_t ReadWord(const void* value) {
    uint32_t w;
    std::memcpy(&w, value, sizeof w);
    return w;
}
} // namespace

cQLOdwordarray::cQLOdwordarray(int) : cQLOarray(0) {
    m_nKind = kDWordKind;
    m_nElementSize = sizeof(uint32_t);
}

// Element operations
void cQLOdwordarray::Add(const void* value) {
    m_array.Add(ReadWord(value));
}
void cQLOdwordarray::SetAt(int index, const void* value) {
    m_array.SetAt(index, ReadWord(value));
}
void cQLOdwordarray::GetAt(int index, void* out) const {
    const uint32_t w = m_array.GetAt(index);
    std::memcpy(out, &w, sizeof w);
}
void cQLOdwordarray::InsertAt(int index, const void* value) {
    m_array.InsertAt(index, ReadWord(value), 1);
}
void cQLOdwordarray::SetSize(int count) {
    m_array.SetSize(count);
}
void cQLOdwordarray::RemoveAt(int index) {
    m_array.RemoveAt(index, 1);
}
void cQLOdwordarray::RemoveAll() {
    m_array.RemoveAll();
}
int cQLOdwordarray::GetSize() const {
    return m_array.GetSize();
}

// Archive image: the element size, then the class library's form of the storage.
void cQLOdwordarray::Serialize(CArchive& ar) {
    cQLOarray::Serialize(ar);
    if (ar.IsLoading()) RequireElementSize(sizeof(uint32_t));
    m_array.Serialize(ar);
}
