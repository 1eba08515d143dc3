// The base of the recorded typed-array edits: the array, and its element
// size kept at construction, so that the values an action keeps are sized
// without asking the array again. Elements of 1 to 4 bytes are kept inline;
// texts (element size 0) and larger elements in heap blocks.
#pragma once

#include "api/ActionValue.h"
#include "api/cAction.h"

class cQLOarray;

class cArrayAction : public cAction {
  public:
    explicit cArrayAction(cQLOarray* array);

  protected:
    bool ValueFitsInline() const { return m_nElementSize >= 1 && m_nElementSize <= 4; }
    // Copies a caller's value: a text with its NUL (a null text stays null),
    // or the element size's bytes.
    void CopyValue(const void* value, ActionValue& store) const;
    // Reads element index into the store; a slot without a text leaves it null.
    void ReadElement(int index, ActionValue& store) const;
    // Refuses an index that no longer names an element (the host changed the
    // array behind the history's back).
    void RequireElement(int index) const;

    cQLOarray* m_pArray;
    int m_nElementSize;
};
