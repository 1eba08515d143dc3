// The class library's array of object pointers; it never deletes the objects.
#pragma once

#include <cstdint>

#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CObject.h"

class CObArray : public CObject, public CArrayStorage<CObject*> {
    DECLARE_DYNAMIC(CObArray)
  public:
    CObArray() = default;
    ~CObArray() override = default;
};
