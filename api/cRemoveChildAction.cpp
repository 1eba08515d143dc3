#include "api/cRemoveChildAction.h"

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "scene/cGroup.h"

cRemoveChildAction::cRemoveChildAction(cGroup* group, int index)
    : m_pGroup(group), m_pChild(group->GetChild(index)), m_nIndex(index) {}

cRemoveChildAction::cRemoveChildAction(cGroup* group, cGroup* child)
    : m_pGroup(group), m_pChild(child), m_nIndex(group->GetChildCount()) {
    for (int i = 0; i < group->GetChildCount(); ++i)
        if (group->GetChild(i) == child) {
            m_nIndex = i;
            break;
        }
}

// A child that another group holds by now, or a place past the end, would
// break the graph: refused.
void cRemoveChildAction::Undo() {
    cQLOobarray* children = m_pGroup->GetChildren();
    if (!children || m_pChild->GetParent() || m_nIndex > m_pGroup->GetChildCount())
        ThrowException();
    children->GetArray().InsertAt(m_nIndex, m_pChild);
    m_pChild->SetParent(m_pGroup);
}

void cRemoveChildAction::Redo() {
    m_pGroup->RemoveChild(m_nIndex);
}
