/*
 * Inserts its own copy of the value through Redo, both at construction and on later redos.
 */
#include "api/cArrayInsertAtAction.h"

#include "core/cQLOarray.h"

cArrayInsertAtAction::cArrayInsertAtAction(cQLOarray* array, int index, const void* value)
    : cArrayAction(array), m_nIndex(index) {
    CopyValue(value, m_value);
    Redo();
}

void cArrayInsertAtAction::Undo() {
    // An index equal to the size is refused here.
    RequireElement(m_nIndex);
    m_pArray->RemoveAt(m_nIndex);
}

void cArrayInsertAtAction::Redo() {
    m_pArray->InsertAt(m_nIndex, m_value.Get());
}
