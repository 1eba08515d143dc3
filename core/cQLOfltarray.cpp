#include "core/cQLOfltarray.h"

#include <cstring>

IMPLEMENT_SERIAL(cQLOfltarray, cQLOarray, 100)

namespace {
constexpr int32_t kFloatKind = 2;

float ReadFloat(const void* value) {
    float f;
    std::memcpy(&f, value, sizeof f);
    return f;
}
} // namespace

cQLOfltarray::cQLOfltarray(int) : cQLOarray(0) {
    m_nKind = kFloatKind;
    m_nElementSize = sizeof(float);
}

// Element operations
void cQLOfltarray::Add(const void* value) {
    m_array.SetAtGrow(m_array.GetSize(), ReadFloat(value));
}
void cQLOfltarray::SetAt(int index, const void* value) {
    m_array.SetAt(index, ReadFloat(value));
}
void cQLOfltarray::GetAt(int index, void* out) const {
    const float f = m_array.GetAt(index);
    std::memcpy(out, &f, sizeof f);
}
void cQLOfltarray::InsertAt(int index, const void* value) {
    m_array.InsertAt(index, ReadFloat(value), 1);
}
void cQLOfltarray::SetSize(int count) {
    m_array.SetSize(count);
}
void cQLOfltarray::RemoveAt(int index) {
    m_array.RemoveAt(index, 1);
}
void cQLOfltarray::RemoveAll() {
    m_array.SetSize(0);
}
int cQLOfltarray::GetSize() const {
    return m_array.GetSize();
}

// Archive image: the element size, then the storage in place.
void cQLOfltarray::Serialize(CArchive& ar) {
    cQLOarray::Serialize(ar);
    if (ar.IsLoading()) RequireElementSize(sizeof(float));
    m_array.Serialize(ar);
}

CArchive& operator>>(CArchive& ar, cQLOfltarray*& array) {
    array = static_cast<cQLOfltarray*>(ar.ReadObject(RUNTIME_CLASS(cQLOfltarray)));
    return ar;
}
