// The class library's array of plain pointers.
#pragma once

#include <cstdint>

#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CObject.h"

class CPtrArray : public CObject, public CArrayStorage<void*> {
    DECLARE_DYNAMIC(CPtrArray)
  public:
    CPtrArray() = default;
    ~CPtrArray() override = default;
};
