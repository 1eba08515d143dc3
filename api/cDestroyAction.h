// A recorded destruction. The object stays alive and unchanged; while the
// action is done it belongs to the action, which deletes it when it is
// forgotten or cleared. Undone, the object is the host's again.
#pragma once

#include "api/cAction.h"

class cQLOobj;

class cDestroyAction : public cAction {
  public:
    explicit cDestroyAction(cQLOobj* object) : m_pObject(object) {}

    void Redo() override;
    void DiscardDone() override;

  private:
    cQLOobj* m_pObject; // owned only while the action is done
};
