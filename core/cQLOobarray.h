#pragma once

#include "core/cQLOarray.h"
#include "platform/classlib/CObArray.h"

// A typed array of object pointers (kind code 1). An element is pointer-sized;
// with the owns-elements flag set (property 100) the array deletes its
// elements when it is destroyed, and never otherwise.
class cQLOobarray : public cQLOarray {
    DECLARE_SERIAL(cQLOobarray)
  public:
    cQLOobarray() = default;
    explicit cQLOobarray(int);
    ~cQLOobarray() override;

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;

    // Values point to a CObject* (sizeof(void*) bytes).
    void Add(const void* value) override;
    void SetAt(int index, const void* value) override;
    void GetAt(int index, void* out) const override;
    void InsertAt(int index, const void* value) override;
    void SetSize(int count) override;
    void RemoveAt(int index) override;
    void RemoveAll() override;
    int GetSize() const override;

    CObArray& GetArray() { return m_array; }
    const CObArray& GetArray() const { return m_array; }
    bool OwnsElements() const { return m_bOwnsElements != 0; }
    // Load mode: takes each element for whoever will delete them (this array
    // when it owns its elements, or the object that holds it). On a refusal
    // only the elements taken stay, so that each is deleted once, and the
    // archive exception goes on.
    void TakeElements(CArchive& ar);

  private:
    CObArray m_array;
    int32_t m_bOwnsElements = 0;
};

// Reads an object that must be a cQLOobarray (or null).
CArchive& operator>>(CArchive& ar, cQLOobarray*& array);
