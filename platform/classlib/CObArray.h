// The class library's array of object pointers; it never deletes the objects.
#pragma once

#include <cstdint>

#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CObject.h"

class CObArray : public CObject, public CArrayStorage<CObject*> {
    DECLARE_SERIAL(CObArray)
  public:
    CObArray() = default;
    ~CObArray() override = default;
    // Archive form: the count, then each element as an object (null
    // allowed). A loaded array hands its elements on to the caller that
    // loaded it, so it must be the outermost object, and each element may
    // appear once and may not be owned elsewhere.
    void Serialize(CArchive& ar) override;
};
