#pragma once

#include "core/cAccessFloatArray.h"
#include "core/cQLOvaluearray.h"

// A typed array of 32-bit floats (kind code 2); the channels of vertex arrays.
// GetArray gives the storage, for code that walks the values directly.
class cQLOfltarray : public cQLOvaluearray<cAccessFloatArray, float> {
    DECLARE_SERIAL(cQLOfltarray)
  public:
    cQLOfltarray() = default;
    explicit cQLOfltarray(int);
};

// Reads an object that must be a cQLOfltarray (or null).
CArchive& operator>>(CArchive& ar, cQLOfltarray*& array);
