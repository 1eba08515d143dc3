// The start of a step: an action that changes nothing and answers its tag.
// A tag of -1 makes it an ordinary action, so it starts no step.
#pragma once

#include "api/cAction.h"

class cMarkerAction : public cAction {
  public:
    explicit cMarkerAction(int32_t tag) : m_nTag(tag) {}
    int32_t GetTag() const override { return m_nTag; }

  private:
    int32_t m_nTag;
};
