/*
 * Appends its own copy through Redo, so the first run and later redos share one path.
 */
#include "api/cArrayAddAction.h"

#include "core/cQLOarray.h"

cArrayAddAction::cArrayAddAction(cQLOarray* array, const void* value) : cArrayAction(array) {
    CopyValue(value, m_value);
    Redo();
}

void cArrayAddAction::Undo() {
    // An empty array gives index -1, which is refused.
    RequireElement(m_pArray->GetSize() - 1);
    m_pArray->RemoveAt(m_pArray->GetSize() - 1);
}

void cArrayAddAction::Redo() {
    m_pArray->Add(m_value.Get());
}
