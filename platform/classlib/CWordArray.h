// The class library's array of 16-bit words.
#pragma once

#include <cstdint>

#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CObject.h"

class CWordArray : public CObject, public CArrayStorage<uint16_t> {
    DECLARE_SERIAL(CWordArray)
  public:
    CWordArray() = default;
    ~CWordArray() override = default;
    // Archive form: the count (16 bits, or 0xFFFF and 32 bits), then each element.
    void Serialize(CArchive& ar) override;
};
