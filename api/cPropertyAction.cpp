// The property action's save, apply, undo and redo.
#include "api/cPropertyAction.h"

#include "core/cQLOException.h"
#include "core/cQLOobj.h"

namespace {
constexpr int kInlineBytes = 4;
}

// A text property reports its length + 1 as its old size; a fixed-size one
// reports 0 and has the size of the new value.
cPropertyAction::cPropertyAction(cQLOobj* object, int id, const void* data, int size)
    : m_pObject(object), m_nOldSize(0), m_nNewSize(size), m_nId(id) {
    if (size < 0) ThrowException();
    m_nOldSize = object->GetPropertySize(id);
    if (m_nOldSize == 0) m_nOldSize = m_nNewSize;
    m_newValue.Assign(data, m_nNewSize, m_nNewSize <= kInlineBytes);
    void* old = m_oldValue.Reserve(m_nOldSize, m_nOldSize <= kInlineBytes);
    if (object->GetProperty(id, old, m_nOldSize) != kPropertyOk) ThrowException();
    m_nStatus = object->SetProperty(id, m_newValue.Get(), m_nNewSize);
}

void cPropertyAction::Undo() {
    m_pObject->SetProperty(m_nId, m_oldValue.Get(), m_nOldSize);
}

void cPropertyAction::Redo() {
    m_pObject->SetProperty(m_nId, m_newValue.Get(), m_nNewSize);
}
