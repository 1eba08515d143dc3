// One recorded change. The action list calls Undo and Redo in list order and
// one of the two discards right before it deletes an action; the discard says
// whether the action ends done or undone, which decides who frees the objects
// the action holds.
#pragma once

#include <cstdint>

#include "platform/classlib/CObject.h"

class cAction : public CObject {
  public:
    cAction() = default;
    ~cAction() override = default;
    cAction(const cAction&) = delete;
    cAction& operator=(const cAction&) = delete;

    virtual void Undo() {}
    virtual void Redo() {}
    // About to be deleted while undone (dropped by a new addition or a clear).
    virtual void DiscardUndone() {}
    // About to be deleted while done (forgotten or cleared).
    virtual void DiscardDone() {}
    // A marker's tag; -1 for every action that is no marker.
    virtual int32_t GetTag() const { return -1; }
};
