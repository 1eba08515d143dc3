// Undoing a creation purges the object; dropping the undone creation deletes it.
#include "api/cCreateAction.h"

#include "core/cQLOobj.h"

void cCreateAction::Undo() {
    if (m_pObject) m_pObject->Purge();
}

void cCreateAction::DiscardUndone() {
    delete m_pObject;
    m_pObject = nullptr;
}
