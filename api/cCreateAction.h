// A recorded creation. While done the object is the host's; undoing purges
// it and hands it to the action, which deletes it when dropped undone.
#pragma once

#include "api/cAction.h"

class cQLOobj;

class cCreateAction : public cAction {
  public:
    explicit cCreateAction(cQLOobj* object) : m_pObject(object) {}

    void Undo() override;
    void DiscardUndone() override;
    cQLOobj* GetObject() const { return m_pObject; }

  private:
    cQLOobj* m_pObject; // owned only while the action is undone
};
