#pragma once

#include <cstdint>

#include "core/cQLOobj.h"

// Property identifiers of the arrays.
constexpr int PROPERTY_ELEMENT_SIZE = 99;   // every typed array, 4 bytes
constexpr int PROPERTY_OWNS_ELEMENTS = 100; // cQLOobarray, 4 bytes

// The base of the typed arrays: an element size and nine element operations
// that each typed array fills for its element type. Values are passed as
// pointers to the element's bytes (the characters, for the string array).
class cQLOarray : public cQLOobj {
    DECLARE_SERIAL(cQLOarray)
  public:
    cQLOarray() = default;
    explicit cQLOarray(int);
    ~cQLOarray() override = default;

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;

    // The nine element operations, in slot order; the base does nothing.
    virtual void Add(const void* value);
    virtual void SetAt(int index, const void* value);
    virtual void GetAt(int index, void* out) const;
    // Before index; an index at or past the size grows the array to index + 1.
    virtual void InsertAt(int index, const void* value);
    virtual void SetSize(int count);
    virtual void RemoveAt(int index);
    virtual void RemoveAll();
    virtual int GetSize() const;
    // Byte size of element index: the element size unless a class varies it.
    virtual int GetDataSize(int index) const;

    int GetElementSize() const { return m_nElementSize; }

  protected:
    // Loading: the stored element size must be the one of the class.
    void RequireElementSize(int32_t expected) const;

    int32_t m_nElementSize = 0; // 0 = variable size
};
