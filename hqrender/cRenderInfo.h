// The base of the objects that carry one render: a class-library object with
// a hook that does nothing, for renders that want one.
#pragma once

#include "platform/classlib/CObject.h"

class cRenderInfo : public CObject {
    DECLARE_DYNAMIC(cRenderInfo)
  public:
    cRenderInfo() = default;
    ~cRenderInfo() override = default;
    virtual void EmptyHook(void* argument);
};
