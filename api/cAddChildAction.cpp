/*
 * Undo finds the child by pointer, so no index is kept.
 */
#include "api/cAddChildAction.h"

#include "scene/cGroup.h"

void cAddChildAction::Undo() {
    m_pGroup->RemoveChildName(m_pChild);
}

void cAddChildAction::Redo() {
    m_pGroup->AddChild(m_pChild);
}
