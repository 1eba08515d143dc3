// The class library's array of 32-bit words.
#pragma once

#include <cstdint>

#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CObject.h"

class CDWordArray : public CObject, public CArrayStorage<uint32_t> {
    DECLARE_SERIAL(CDWordArray)
  public:
    CDWordArray() = default;
    ~CDWordArray() override = default;
    // Archive form: the count (16 bits, or 0xFFFF and 32 bits), then each element.
    void Serialize(CArchive& ar) override;
};
