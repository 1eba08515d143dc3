// The root object of everything the API creates, loads or hands out: the
// fields all objects share, the thirteen virtual operations every class keeps
// in this order, and the property protocol through which the host reads and
// writes any field of any object.
#pragma once

#include <cstdint>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/classlib/CString.h"

// Property identifiers of cQLOobj; each class adds its own block.
enum PropertyId : int {
    PROPERTY_KIND = 0,  // 32-bit kind code
    PROPERTY_NAME = 1,  // text
    PROPERTY_TEXT2 = 2, // text, never interpreted
    PROPERTY_INT1 = 3,  // three 32-bit integers, never interpreted
    PROPERTY_INT2 = 4,
    PROPERTY_INT3 = 5,
    PROPERTY_CLASS_NAME = 6,        // read-only: the runtime class's name
    PROPERTY_TEMPORAL = 7,          // animation holder pointer, sizeof(void*) bytes
    PROPERTY_VRML_INLINE = 8,       // 32-bit flag
    PROPERTY_VRML_INLINE_FILE = 9,  // text
    PROPERTY_VRML_ANCHOR_FLAG = 10, // 32-bit flag
    PROPERTY_VRML_ANCHOR = 11,      // text
};

// Property status words at the object level; the API turns any non-zero one into -10000.
constexpr int kPropertyOk = 0;
constexpr int kPropertyUnknown = -9; // not answered, wrong size or read-only

// The archive version that cQLOobj writes.
constexpr int32_t kQLOobjVersion = 2;

class cQLOobj : public CObject {
    DECLARE_SERIAL(cQLOobj)
  public:
    // For creation by name: the same empty object as the initialising constructor.
    cQLOobj();
    // The initialising constructor; the argument is not used.
    explicit cQLOobj(int);
    // Copies every field except the animation holder (the copy has none).
    cQLOobj(const cQLOobj& other);
    cQLOobj& operator=(const cQLOobj&) = delete;

    // Virtual operations, in slot order: GetRuntimeClass (above), the
    // destructor, Serialize, the validity check and the dump, then the
    // object model's eight.
    ~cQLOobj() override; // deletes the animation holder
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;          // validity check: empty
    void Dump(CDumpContext& dc) const override; // diagnostic dump: empty
    // Drops derived data and real-time engine objects; nothing in the base.
    virtual void Purge();
    virtual int SetProperty(int id, const void* data, int size);
    virtual int GetProperty(int id, void* buffer, int size);
    // length + 1 of a text property; 0 for every other identifier.
    virtual int GetPropertySize(int id);
    // Rebuilds derived data after property changes; the base updates the animation holder.
    virtual void Update();
    // A new copy owned by the caller, or null (the base answers null).
    virtual cQLOobj* Duplicate();
    // Writes the object as VRML 1.0 text; the base writes nothing.
    virtual void OutputVRML(CStdioFile* file, int indent, cQLOobj* context);
    // The field of a fixed-size property when size is its exact byte size,
    // else null. An override asks its base first and answers its own
    // identifiers only when the base answers null; SetProperty and
    // GetProperty of the base then copy through the most derived answer.
    virtual void* GetPropertyAddress(int id, int size);

    int32_t GetKind() const { return m_nKind; }
    // The animation holder (a cTemporal) or null; owned by this object.
    cQLOobj* GetTemporal() const { return m_pTemporal; }

    // The copying steps of the property protocol, shared by every class.
    static void CopyPropertyIn(void* field, const void* data, int size);
    static void CopyPropertyOut(void* buffer, const void* field, int size);
    // Size 0 empties the text; otherwise it takes the text up to its NUL,
    // reading at most size bytes of the data. A negative size changes nothing.
    static int SetStringProperty(CString& text, const void* data, int size);
    // Copies min(size, length + 1) bytes: the text with its NUL when it fits,
    // else the first size characters without one.
    static int GetStringProperty(const CString& text, void* buffer, int size);

  protected:
    // The text field of a text property of cQLOobj, or null.
    CString* TextProperty(int id);

    int32_t m_nKind = 0;
    CString m_strName;
    CString m_strText2;
    int32_t m_nInt[3] = {0, 0, 0};
    cQLOobj* m_pTemporal = nullptr; // owned
    int32_t m_bVRMLInline = 0;
    CString m_strVRMLInlineFile;
    int32_t m_bVRMLAnchor = 0;
    CString m_strVRMLAnchor;
};
