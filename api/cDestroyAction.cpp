// Redoing a destruction purges the object; dropping the done destruction deletes it.
#include "api/cDestroyAction.h"

#include "core/cQLOobj.h"

void cDestroyAction::Redo() {
    if (m_pObject) m_pObject->Purge();
}

void cDestroyAction::DiscardDone() {
    delete m_pObject;
    m_pObject = nullptr;
}
