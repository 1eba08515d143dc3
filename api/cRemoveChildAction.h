// A recorded child removal: keeps the child and its index, so that undo
// puts the same child back at the same place with its parent set.
#pragma once

#include "api/cAction.h"

class cGroup;

class cRemoveChildAction : public cAction {
  public:
    // The child at the index (an index outside the children is refused).
    cRemoveChildAction(cGroup* group, int index);
    // The first index holding the child, or the child count when none does.
    cRemoveChildAction(cGroup* group, cGroup* child);
    void Undo() override;
    void Redo() override;

  private:
    cGroup* m_pGroup;
    cGroup* m_pChild;
    int32_t m_nIndex;
};
