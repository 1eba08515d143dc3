// The class library's root object: runtime class, archive image and the two
// diagnostic operations. The virtual operations keep this order, which the
// object model's classes extend.
#pragma once

#include <cstdio>

#include "platform/classlib/CRuntimeClass.h"

class CArchive;

// Where Dump writes: a text stream (standard error unless given).
class CDumpContext {
  public:
    explicit CDumpContext(std::FILE* out = stderr) : m_out(out) {}
    CDumpContext& operator<<(const char* text);
    CDumpContext& operator<<(long value);

  private:
    std::FILE* m_out;
};

class CObject {
  public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Writes or reads the object's fields; the root has none.
    virtual void Serialize(CArchive& ar);
    // Validity check: empty unless a class has invariants worth checking.
    virtual void AssertValid() const;
    // Diagnostic dump: the class name.
    virtual void Dump(CDumpContext& dc) const;

    bool IsKindOf(const CRuntimeClass* rtc) const { return GetRuntimeClass()->IsDerivedFrom(rtc); }
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
