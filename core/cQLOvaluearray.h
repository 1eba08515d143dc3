#pragma once

#include <cstring>

#include "core/cQLOarray.h"
#include "platform/classlib/CArchive.h"

// The element operations and archive image that the typed arrays of plain
// values share: each value is copied in and out by its bytes, and the storage
// is a class-library array of Value that archives itself. The classes over it
// keep their own runtime classes, with cQLOarray as the named base.
template <class Storage, class Value> class cQLOvaluearray : public cQLOarray {
  public:
    cQLOvaluearray() = default;

    // Element operations, through only what every storage has (SetAtGrow and
    // SetSize): the float storage has no Add or RemoveAll.
    void Add(const void* value) override { m_array.SetAtGrow(m_array.GetSize(), Read(value)); }
    void SetAt(int index, const void* value) override { m_array.SetAt(index, Read(value)); }
    void GetAt(int index, void* out) const override {
        const Value v = m_array.GetAt(index);
        std::memcpy(out, &v, sizeof v);
    }
    void InsertAt(int index, const void* value) override {
        m_array.InsertAt(index, Read(value), 1);
    }
    void SetSize(int count) override { m_array.SetSize(count); }
    void RemoveAt(int index) override { m_array.RemoveAt(index, 1); }
    void RemoveAll() override { m_array.SetSize(0); }
    int GetSize() const override { return m_array.GetSize(); }

    // Archive image: the element size, then the storage's own form.
    void Serialize(CArchive& ar) override {
        cQLOarray::Serialize(ar);
        if (ar.IsLoading()) RequireElementSize(sizeof(Value));
        m_array.Serialize(ar);
    }

    Storage& GetArray() { return m_array; }
    const Storage& GetArray() const { return m_array; }

  protected:
    // The constructor of a new array of the kind.
    explicit cQLOvaluearray(int32_t kind) : cQLOarray(0) {
        m_nKind = kind;
        m_nElementSize = sizeof(Value);
    }

    Storage m_array;

  private:
    static Value Read(const void* value) {
        Value v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
};
