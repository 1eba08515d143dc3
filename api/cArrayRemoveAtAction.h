// A recorded removal: keeps the removed element (null for a slot without a
// text) and inserts it back at the index on undo.
#pragma once

#include "api/cArrayAction.h"

class cArrayRemoveAtAction : public cArrayAction {
  public:
    // Reads the element, then removes it.
    cArrayRemoveAtAction(cQLOarray* array, int index);
    void Undo() override;
    void Redo() override;

  private:
    ActionValue m_value;
    int32_t m_nIndex;
};
