#include "core/cQLOobarray.h"

#include <cstring>

#include "core/DeleteAllObjects.h"
#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cQLOobarray, cQLOarray, 100)

namespace {
constexpr int32_t kObjectKind = 1;
constexpr int32_t kPointerSize = sizeof(void*);
// The element size every image carries.
constexpr int32_t kStoredPointerSize = 4;

CObject* ReadPointer(const void* value) {
    CObject* object;
    std::memcpy(&object, value, sizeof object);
    return object;
}
} // namespace

cQLOobarray::cQLOobarray(int) : cQLOarray(0) {
    m_nKind = kObjectKind;
    m_nElementSize = kPointerSize;
}

cQLOobarray::~cQLOobarray() {
    if (m_bOwnsElements) DeleteAllObjects(m_array);
}

// Element operations; none of them deletes an element.
void cQLOobarray::Add(const void* value) {
    m_array.Add(ReadPointer(value));
}
void cQLOobarray::SetAt(int index, const void* value) {
    m_array.SetAt(index, ReadPointer(value));
}
void cQLOobarray::GetAt(int index, void* out) const {
    CObject* const object = m_array.GetAt(index);
    std::memcpy(out, &object, sizeof object);
}
void cQLOobarray::InsertAt(int index, const void* value) {
    m_array.InsertAt(index, ReadPointer(value), 1);
}
void cQLOobarray::SetSize(int count) {
    m_array.SetSize(count);
}
void cQLOobarray::RemoveAt(int index) {
    m_array.RemoveAt(index, 1);
}
void cQLOobarray::RemoveAll() {
    m_array.RemoveAll();
}
int cQLOobarray::GetSize() const {
    return m_array.GetSize();
}

// Properties
void* cQLOobarray::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOarray::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_OWNS_ELEMENTS && size == static_cast<int>(sizeof(m_bOwnsElements)))
        return &m_bOwnsElements;
    return nullptr;
}

// Archive image: the element size, which is 4 in every image (the width the
// format was laid out with) while the array in memory holds pointer-sized
// elements; the class library's object-array form (its count, then each
// element as an object, null allowed); then the owns-elements flag.
void cQLOobarray::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar); // the base's one field is written here, narrowed
    if (ar.IsStoring()) {
        ar << kStoredPointerSize;
        ar.WriteCount(static_cast<uint32_t>(m_array.GetSize()));
        for (int i = 0; i < m_array.GetSize(); ++i)
            ar.WriteObject(m_array.GetAt(i));
        ar << m_bOwnsElements;
        return;
    }
    int32_t stored = 0;
    ar >> stored;
    if (stored != kStoredPointerSize) CArchiveException::Throw(CArchiveException::generic);
    m_nElementSize = kPointerSize;
    const uint32_t count = ar.ReadCount();
    m_array.RemoveAll();
    // Grows as elements arrive, so a corrupt count ends at the end of the data.
    for (uint32_t i = 0; i < count; ++i)
        m_array.Add(ar.ReadObject(nullptr));
    ar >> m_bOwnsElements;
    if (!m_bOwnsElements) return;
    TakeElements(ar);
}

// Taking the elements. An element that another owner has, that comes twice or
// that is still loading (this array or one holding it) is refused.
void cQLOobarray::TakeElements(CArchive& ar) {
    for (int i = 0; i < m_array.GetSize(); ++i) {
        try {
            ar.TakeOwnership(m_array.GetAt(i));
        } catch (...) {
            m_array.SetSize(i);
            throw;
        }
    }
}

CArchive& operator>>(CArchive& ar, cQLOobarray*& array) {
    array = static_cast<cQLOobarray*>(ar.ReadObject(RUNTIME_CLASS(cQLOobarray)));
    return ar;
}
