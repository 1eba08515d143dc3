#pragma once

#include "core/cAccessWordArray.h"
#include "core/cQLOarray.h"

// A typed array of 16-bit words (kind code 4); the components of face arrays.
class cQLOwordarray : public cQLOarray {
    DECLARE_SERIAL(cQLOwordarray)
  public:
    cQLOwordarray() = default;
    explicit cQLOwordarray(int);

    void Serialize(CArchive& ar) override;

    void Add(const void* value) override;
    void SetAt(int index, const void* value) override;
    void GetAt(int index, void* out) const override;
    void InsertAt(int index, const void* value) override;
    void SetSize(int count) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;
    int GetSize() const override;

    // Takes the source's size and every element value; the growth step stays.
    void CopyFrom(const cQLOwordarray& source);

    cAccessWordArray& GetArray() { return m_array; }
    const cAccessWordArray& GetArray() const { return m_array; }

  private:
    cAccessWordArray m_array;
};

// Reads an object that must be a cQLOwordarray (or null).
CArchive& operator>>(CArchive& ar, cQLOwordarray*& array);
