// Copying and reading the values of array actions.
#include "api/cArrayAction.h"

#include <cstring>

#include "core/cQLOException.h"
#include "core/cQLOarray.h"

cArrayAction::cArrayAction(cQLOarray* array)
    : m_pArray(array), m_nElementSize(array->GetElementSize()) {}

void cArrayAction::CopyValue(const void* value, ActionValue& store) const {
    // A nonzero element size is the exact byte count; 0 marks texts, measured below.
    if (m_nElementSize != 0) {
        store.Assign(value, m_nElementSize, ValueFitsInline());
        return;
    }
    if (!value) {
        store.Clear();
        return;
    }
    // The NUL counts, so "abc" takes 4 bytes, yet goes to a heap block because texts are never
    // inline.
    const int size = static_cast<int>(std::strlen(static_cast<const char*>(value))) + 1;
    store.Assign(value, size, false);
}

void cArrayAction::ReadElement(int index, ActionValue& store) const {
    int size = m_nElementSize;
    // Text sizes differ per slot, so the array is asked; 0 means the slot holds no text.
    if (size == 0) {
        size = m_pArray->GetDataSize(index);
        if (size == 0) {
            store.Clear();
            return;
        }
    }
    m_pArray->GetAt(index, store.Reserve(size, ValueFitsInline()));
}

void cArrayAction::RequireElement(int index) const {
    if (index < 0 || index >= m_pArray->GetSize()) ThrowException();
}
