#pragma once

#include "platform/classlib/CWordArray.h"

// The 16-bit storage of cQLOwordarray, archived in place.
class cAccessWordArray : public CWordArray {
    DECLARE_SERIAL(cAccessWordArray)
  public:
    cAccessWordArray() = default;
};
