// A recorded simplification: keeps what the part's simplification produced.
// While the action is undone the product belongs to it and is deleted when
// the action is dropped.
#pragma once

#include "api/cAction.h"

class cPart;
class cQLOobj;

class cSimplifyAction : public cAction {
  public:
    // Simplifies the part.
    explicit cSimplifyAction(cPart* part);
    void DiscardUndone() override;
    cQLOobj* GetResult() const { return m_pResult; }

  private:
    cQLOobj* m_pResult;
    cPart* m_pPart;
};
