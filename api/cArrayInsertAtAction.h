// A recorded insertion: undo removes the element at the index again.
#pragma once

#include "api/cArrayAction.h"

class cArrayInsertAtAction : public cArrayAction {
  public:
    // Copies the value, then inserts it.
    cArrayInsertAtAction(cQLOarray* array, int index, const void* value);
    void Undo() override;
    void Redo() override;

  private:
    ActionValue m_value;
    int32_t m_nIndex;
};
