/*
 * Keeps both values, so Undo and Redo differ only in which one they set.
 */
#include "api/cArraySetAtAction.h"

#include "core/cQLOarray.h"

cArraySetAtAction::cArraySetAtAction(cQLOarray* array, int index, const void* value)
    : cArrayAction(array), m_nIndex(index) {
    CopyValue(value, m_value);
    // Read before Redo overwrites the slot; otherwise Undo would set the new value again.
    ReadElement(index, m_oldValue);
    Redo();
}

void cArraySetAtAction::Undo() {
    RequireElement(m_nIndex);
    m_pArray->SetAt(m_nIndex, m_oldValue.Get());
}

void cArraySetAtAction::Redo() {
    RequireElement(m_nIndex);
    m_pArray->SetAt(m_nIndex, m_value.Get());
}
