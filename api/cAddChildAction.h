// A recorded child addition: undo takes the child out again, redo puts it
// back at the end. The group makes the change itself; the action only
// remembers the pair.
#pragma once

#include "api/cAction.h"

class cGroup;

class cAddChildAction : public cAction {
  public:
    cAddChildAction(cGroup* group, cGroup* child) : m_pGroup(group), m_pChild(child) {}
    void Undo() override;
    void Redo() override;

  private:
    cGroup* m_pGroup;
    cGroup* m_pChild;
};
