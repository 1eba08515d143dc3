// A recorded element change: keeps the new value and the element it replaced.
#pragma once

#include "api/cArrayAction.h"

class cArraySetAtAction : public cArrayAction {
  public:
    // Copies the new value, reads the old element, then sets the new one.
    cArraySetAtAction(cQLOarray* array, int index, const void* value);
    void Undo() override;
    void Redo() override;

  private:
    ActionValue m_value;
    int32_t m_nIndex;
    ActionValue m_oldValue;
};
