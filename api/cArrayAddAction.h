// A recorded append: undo removes the last element present at that moment.
#pragma once

#include "api/cArrayAction.h"

class cArrayAddAction : public cArrayAction {
  public:
    // Copies the value, then appends it.
    cArrayAddAction(cQLOarray* array, const void* value);
    void Undo() override;
    void Redo() override;

  private:
    ActionValue m_value;
};
