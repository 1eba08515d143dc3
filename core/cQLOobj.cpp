// The root object: fields, property protocol and archive image.
#include "core/cQLOobj.h"

#include <atomic>
#include <cstring>

#include "platform/classlib/CException.h"

IMPLEMENT_SERIAL(cQLOobj, CObject, 100)

namespace {
// The animation holder's class comes with the scene module; until it is
// registered no object can pass as a holder, so this record, which no class
// derives from, stands in for the typed read.
const CRuntimeClass kMissingTemporalClass = {"cTemporal", 0, kNoSchema, nullptr, nullptr};

const CRuntimeClass* temporalClass() {
    // Once registered a class record stays where it is, so a found record is
    // kept: every object's load asks, and the lookup walks the whole registry.
    static std::atomic<const CRuntimeClass*> found{nullptr};
    const CRuntimeClass* record = found.load(std::memory_order_acquire);
    if (!record) {
        record = CRuntimeClass::FromName("cTemporal");
        if (!record) return &kMissingTemporalClass;
        found.store(record, std::memory_order_release);
    }
    return record;
}
} // namespace

// Construction and destruction
cQLOobj::cQLOobj() = default;

cQLOobj::cQLOobj(int) {}

cQLOobj::cQLOobj(const cQLOobj& other)
    : CObject(other), m_nKind(other.m_nKind), m_strName(other.m_strName),
      m_strText2(other.m_strText2), m_nInt{other.m_nInt[0], other.m_nInt[1], other.m_nInt[2]},
      m_pTemporal(nullptr), m_bVRMLInline(other.m_bVRMLInline),
      m_strVRMLInlineFile(other.m_strVRMLInlineFile), m_bVRMLAnchor(other.m_bVRMLAnchor),
      m_strVRMLAnchor(other.m_strVRMLAnchor) {}

cQLOobj::~cQLOobj() {
    delete m_pTemporal;
}

// Diagnostics and the empty operations of the base
void cQLOobj::AssertValid() const {}

void cQLOobj::Dump(CDumpContext&) const {}

void cQLOobj::Purge() {}

cQLOobj* cQLOobj::Duplicate() {
    return nullptr;
}

void cQLOobj::OutputVRML(CStdioFile*, int, cQLOobj*) {}

void cQLOobj::Update() {
    if (m_pTemporal) m_pTemporal->Update();
}

// Property protocol
void* cQLOobj::GetPropertyAddress(int id, int size) {
    if (id == PROPERTY_TEMPORAL)
        return size == static_cast<int>(sizeof m_pTemporal) ? &m_pTemporal : nullptr;
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_KIND:
        return &m_nKind;
    case PROPERTY_INT1:
    case PROPERTY_INT2:
    case PROPERTY_INT3:
        return &m_nInt[id - PROPERTY_INT1];
    case PROPERTY_VRML_INLINE:
        return &m_bVRMLInline;
    case PROPERTY_VRML_ANCHOR_FLAG:
        return &m_bVRMLAnchor;
    default:
        return nullptr;
    }
}

CString* cQLOobj::TextProperty(int id) {
    switch (id) {
    case PROPERTY_NAME:
        return &m_strName;
    case PROPERTY_TEXT2:
        return &m_strText2;
    case PROPERTY_VRML_INLINE_FILE:
        return &m_strVRMLInlineFile;
    case PROPERTY_VRML_ANCHOR:
        return &m_strVRMLAnchor;
    default:
        return nullptr;
    }
}

int cQLOobj::SetProperty(int id, const void* data, int size) {
    if (void* field = GetPropertyAddress(id, size)) {
        CopyPropertyIn(field, data, size);
        return kPropertyOk;
    }
    if (CString* text = TextProperty(id)) return SetStringProperty(*text, data, size);
    return kPropertyUnknown;
}

int cQLOobj::GetProperty(int id, void* buffer, int size) {
    if (void* field = GetPropertyAddress(id, size)) {
        CopyPropertyOut(buffer, field, size);
        return kPropertyOk;
    }
    if (id == PROPERTY_CLASS_NAME)
        return GetStringProperty(CString(GetRuntimeClass()->m_lpszClassName), buffer, size);
    if (CString* text = TextProperty(id)) return GetStringProperty(*text, buffer, size);
    return kPropertyUnknown;
}

int cQLOobj::GetPropertySize(int id) {
    const CString* text = TextProperty(id);
    return text ? text->GetLength() + 1 : 0;
}

// Copying steps
void cQLOobj::CopyPropertyIn(void* field, const void* data, int size) {
    if (size > 0) std::memcpy(field, data, static_cast<size_t>(size));
}

void cQLOobj::CopyPropertyOut(void* buffer, const void* field, int size) {
    if (size > 0) std::memcpy(buffer, field, static_cast<size_t>(size));
}

int cQLOobj::SetStringProperty(CString& text, const void* data, int size) {
    if (size < 0) return kPropertyUnknown;
    if (size == 0 || !data) {
        text.Empty();
        return kPropertyOk;
    }
    const char* chars = static_cast<const char*>(data);
    const void* nul = std::memchr(chars, '\0', static_cast<size_t>(size));
    const int length = nul ? static_cast<int>(static_cast<const char*>(nul) - chars) : size;
    text = CString(chars, length);
    return kPropertyOk;
}

int cQLOobj::GetStringProperty(const CString& text, void* buffer, int size) {
    if (size <= 0) return kPropertyOk;
    const int whole = text.GetLength() + 1;
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(size < whole ? size : whole));
    return kPropertyOk;
}

// Archive image: version, kind, two texts, three integers, the animation
// holder, then (version 2) the VRML inline and anchor settings.
void cQLOobj::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kQLOobjVersion << m_nKind << m_strName << m_strText2;
        ar << m_nInt[0] << m_nInt[1] << m_nInt[2];
        ar.WriteObject(m_pTemporal);
        ar << m_bVRMLInline << m_strVRMLInlineFile << m_bVRMLAnchor << m_strVRMLAnchor;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_nKind >> m_strName >> m_strText2;
    ar >> m_nInt[0] >> m_nInt[1] >> m_nInt[2];
    CObject* holder = ar.ReadOwnedObject(temporalClass());
    if (holder && !holder->IsKindOf(RUNTIME_CLASS(cQLOobj))) {
        delete holder;
        CArchiveException::Throw(CArchiveException::badClass);
    }
    delete m_pTemporal;
    m_pTemporal = static_cast<cQLOobj*>(holder); // the runtime class said so
    if (version < 2) {
        m_bVRMLInline = 0;
        m_bVRMLAnchor = 0;
        return;
    }
    ar >> m_bVRMLInline >> m_strVRMLInlineFile >> m_bVRMLAnchor >> m_strVRMLAnchor;
}
