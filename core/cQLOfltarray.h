#pragma once

#include "core/cAccessFloatArray.h"
#include "core/cQLOarray.h"

// A typed array of 32-bit floats (kind code 2); the channels of vertex arrays.
class cQLOfltarray : public cQLOarray {
    DECLARE_SERIAL(cQLOfltarray)
  public:
    cQLOfltarray() = default;
    explicit cQLOfltarray(int);

    void Serialize(CArchive& ar) override;

    void Add(const void* value) override;
    void SetAt(int index, const void* value) override;
    void GetAt(int index, void* out) const override;
    void InsertAt(int index, const void* value) override;
    void SetSize(int count) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;
    int GetSize() const override;

    // The storage, for code that walks the values directly.
    cAccessFloatArray& GetArray() { return m_array; }
    const cAccessFloatArray& GetArray() const { return m_array; }

  private:
    cAccessFloatArray m_array;
};

// Reads an object that must be a cQLOfltarray (or null).
CArchive& operator>>(CArchive& ar, cQLOfltarray*& array);
