// A recorded property set: the old value is read before the new one is
// applied, so undo sets the old value back with its own size and redo sets
// the new one again. Values of up to 4 bytes are kept inline.
#pragma once

#include "api/ActionValue.h"
#include "api/cAction.h"

class cQLOobj;

class cPropertyAction : public cAction {
  public:
    // Reads the old value and applies the new one. An old value that cannot
    // be read raises cQLOException before anything is applied.
    cPropertyAction(cQLOobj* object, int id, const void* data, int size);

    void Undo() override;
    void Redo() override;

    // What the object answered when the new value was applied.
    int GetStatus() const { return m_nStatus; }
    const ActionValue& GetOldValue() const { return m_oldValue; }
    const ActionValue& GetNewValue() const { return m_newValue; }
    int GetOldSize() const { return m_nOldSize; }

  private:
    cQLOobj* m_pObject;
    ActionValue m_newValue;
    ActionValue m_oldValue;
    int32_t m_nOldSize;
    int32_t m_nNewSize;
    int32_t m_nId;
    int m_nStatus = 0;
};
