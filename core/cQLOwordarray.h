#pragma once

#include "core/cAccessWordArray.h"
#include "core/cQLOvaluearray.h"

// A typed array of 16-bit words (kind code 4); the components of face arrays.
class cQLOwordarray : public cQLOvaluearray<cAccessWordArray, uint16_t> {
    DECLARE_SERIAL(cQLOwordarray)
  public:
    cQLOwordarray() = default;
    explicit cQLOwordarray(int);

    // Takes the source's size and every element value; the growth step stays.
    void CopyFrom(const cQLOwordarray& source);
};

// Reads an object that must be a cQLOwordarray (or null).
CArchive& operator>>(CArchive& ar, cQLOwordarray*& array);
