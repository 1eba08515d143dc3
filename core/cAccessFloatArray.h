#pragma once

#include "core/cFloatArray.h"

// The float storage of cQLOfltarray, archived in place.
class cAccessFloatArray : public cFloatArray {
    DECLARE_SERIAL(cAccessFloatArray)
  public:
    cAccessFloatArray() = default;
};
