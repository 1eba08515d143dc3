#pragma once

#include "core/cQLOvaluearray.h"
#include "platform/classlib/CDWordArray.h"

// A typed array of 32-bit words (kind code 3).
class cQLOdwordarray : public cQLOvaluearray<CDWordArray, uint32_t> {
    DECLARE_SERIAL(cQLOdwordarray)
  public:
    cQLOdwordarray() = default;
    explicit cQLOdwordarray(int);
};
