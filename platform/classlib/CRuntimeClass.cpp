// The process-wide list of runtime classes and creation by name.
#include "platform/classlib/CRuntimeClass.h"

#include <cstring>
#include <vector>

#include "platform/classlib/CException.h"
#include "platform/classlib/CObject.h"

namespace {
// Filled by the registrars of every module as it loads.
std::vector<const CRuntimeClass*>& classRegistry() {
    static std::vector<const CRuntimeClass*> records;
    return records;
}
} // namespace

// Registration
CClassRegistrar::CClassRegistrar(const CRuntimeClass* record) {
    classRegistry().push_back(record);
}

// Lookup and creation
const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (!className) return nullptr;
    for (const CRuntimeClass* record : classRegistry())
        if (std::strcmp(record->m_lpszClassName, className) == 0) return record;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject) CNotSupportedException::Throw();
    return m_pfnCreateObject();
}

CObject* CRuntimeClass::CreateObject(const char* className) {
    const CRuntimeClass* record = FromName(className);
    return record ? record->CreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return true;
    return false;
}
