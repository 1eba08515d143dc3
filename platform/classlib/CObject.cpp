// The root object's record and default operations.
#include "platform/classlib/CObject.h"

// Defines the root class's record by hand, since it has no base to name; the null base is where
// IsDerivedFrom stops climbing.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)),
                                             kNoSchema, nullptr, nullptr};
static const CClassRegistrar registrar_CObject(RUNTIME_CLASS(CObject));

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

// The name comes through the virtual GetRuntimeClass, so a CPen that keeps this version prints "a
// CPen".
void CObject::Dump(CDumpContext& dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << "\n";
}

// Dump output
CDumpContext& CDumpContext::operator<<(const char* text) {
    if (m_out && text) std::fputs(text, m_out);
    return *this;
}

CDumpContext& CDumpContext::operator<<(long value) {
    if (m_out) std::fprintf(m_out, "%ld", value);
    return *this;
}
