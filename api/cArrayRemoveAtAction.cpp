/*
 * Saves the element, then removes it through Redo; Undo inserts the saved value.
 */
#include "api/cArrayRemoveAtAction.h"

#include "core/cQLOarray.h"

cArrayRemoveAtAction::cArrayRemoveAtAction(cQLOarray* array, int index)
    : cArrayAction(array), m_nIndex(index) {
    // Must precede Redo, after which the index names the next element or none.
    ReadElement(index, m_value);
    Redo();
}

void cArrayRemoveAtAction::Undo() {
    m_pArray->InsertAt(m_nIndex, m_value.Get());
}

void cArrayRemoveAtAction::Redo() {
    RequireElement(m_nIndex);
    m_pArray->RemoveAt(m_nIndex);
}
