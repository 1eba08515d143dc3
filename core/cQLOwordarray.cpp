#include "core/cQLOwordarray.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_SERIAL(cQLOwordarray, cQLOarray, 100)

namespace {
constexpr int32_t kWordKind = 4;

uint16_t ReadWord(const void* value) {
    uint16_t w;
    std::memcpy(&w, value, sizeof w);
    return w;
}
} // namespace

cQLOwordarray::cQLOwordarray(int) : cQLOarray(0) {
    m_nKind = kWordKind;
    m_nElementSize = sizeof(uint16_t);
}

// Element operations
void cQLOwordarray::Add(const void* value) {
    m_array.Add(ReadWord(value));
}
void cQLOwordarray::SetAt(int index, const void* value) {
    m_array.SetAt(index, ReadWord(value));
}
void cQLOwordarray::GetAt(int index, void* out) const {
    const uint16_t w = m_array.GetAt(index);
    std::memcpy(out, &w, sizeof w);
}
void cQLOwordarray::InsertAt(int index, const void* value) {
    m_array.InsertAt(index, ReadWord(value), 1);
}
void cQLOwordarray::SetSize(int count) {
    m_array.SetSize(count);
}
void cQLOwordarray::RemoveAt(int index) {
    m_array.RemoveAt(index, 1);
}
void cQLOwordarray::RemoveAll() {
    m_array.RemoveAll();
}
int cQLOwordarray::GetSize() const {
    return m_array.GetSize();
}

// Copy
void cQLOwordarray::CopyFrom(const cQLOwordarray& source) {
    const int count = source.GetSize();
    m_array.SetSize(count);
    std::copy(source.m_array.GetData(), source.m_array.GetData() + count, m_array.GetData());
}

// Archive image: the element size, then the class library's form of the storage.
void cQLOwordarray::Serialize(CArchive& ar) {
    cQLOarray::Serialize(ar);
    if (ar.IsLoading()) RequireElementSize(sizeof(uint16_t));
    m_array.Serialize(ar);
}

CArchive& operator>>(CArchive& ar, cQLOwordarray*& array) {
    array = static_cast<cQLOwordarray*>(ar.ReadObject(RUNTIME_CLASS(cQLOwordarray)));
    return ar;
}
