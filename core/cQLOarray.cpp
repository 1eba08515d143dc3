#include "core/cQLOarray.h"

#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cQLOarray, cQLOobj, 100)

cQLOarray::cQLOarray(int) : cQLOobj(0) {}

// The nine operations of the base: nothing to hold, nothing to do.
void cQLOarray::Add(const void*) {}
void cQLOarray::SetAt(int, const void*) {}
void cQLOarray::GetAt(int, void*) const {}
void cQLOarray::InsertAt(int, const void*) {}
void cQLOarray::SetSize(int) {}
void cQLOarray::RemoveAt(int) {}
void cQLOarray::RemoveAll() {}
int cQLOarray::GetSize() const {
    return 0;
}
int cQLOarray::GetDataSize(int) const {
    return m_nElementSize;
}

// Properties
void* cQLOarray::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_ELEMENT_SIZE && size == static_cast<int>(sizeof(m_nElementSize)))
        return &m_nElementSize;
    return nullptr;
}

// Archive image: the element size after the root's image, no version word.
void cQLOarray::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring())
        ar << m_nElementSize;
    else
        ar >> m_nElementSize;
}
void cQLOarray::RequireElementSize(int32_t expected) const {
    if (m_nElementSize != expected) CArchiveException::Throw(CArchiveException::generic);
}
