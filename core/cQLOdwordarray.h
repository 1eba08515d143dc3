#pragma once

#include "core/cQLOarray.h"
#include "platform/classlib/CDWordArray.h"

// A typed array of 32-bit words (kind code 3).
class cQLOdwordarray : public cQLOarray {
    DECLARE_SERIAL(cQLOdwordarray)
  public:
    cQLOdwordarray() = default;
    explicit cQLOdwordarray(int);

    void Serialize(CArchive& ar) override;

    void Add(const void* value) override;
    void SetAt(int index, const void* value) override;
    void GetAt(int index, void* out) const override;
    void InsertAt(int index, const void* value) override;
    void SetSize(int count) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;
    int GetSize() const override;

    CDWordArray& GetArray() { return m_array; }
    const CDWordArray& GetArray() const { return m_array; }

  private:
    CDWordArray m_array;
};
