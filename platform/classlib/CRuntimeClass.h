// Runtime-class records: the class name, object size, schema and creation
// function of a class, with its base record. Every record is registered in
// one process-wide list when its module loads, so that archives can create
// objects by class name.
#pragma once

#include <cstdint>

class CObject;

// The schema of a class that never enters an archive.
constexpr uint32_t kNoSchema = 0xFFFF;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    uint32_t m_wSchema;                // kNoSchema: not serialisable
    CObject* (*m_pfnCreateObject)();   // null: no creation by name
    const CRuntimeClass* m_pBaseClass; // null for the root class

    // A new object of this class; the caller owns it. Throws the
    // not-supported exception when the class has no creation function.
    CObject* CreateObject() const;
    // True when this class is the given class or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // True when objects of this class can be written to and read from archives.
    bool IsSerializable() const { return m_wSchema != kNoSchema && m_pfnCreateObject != nullptr; }

    // The registered record with this class name, or null.
    static const CRuntimeClass* FromName(const char* className);
    // A new object of the named class; null when no registered class has the
    // name. Throws the not-supported exception for a class without creation.
    static CObject* CreateObject(const char* className);
};

// Adds a record to the process-wide list; the implement macros use it at load.
struct CClassRegistrar {
    explicit CClassRegistrar(const CRuntimeClass* record);
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

// Declarations inside a class body: the record and GetRuntimeClass; the
// creatable and serial forms add the creation function that archives use.
// The serial form's schema is fixed by IMPLEMENT_SERIAL.
#define DECLARE_DYNAMIC(cls)                                                                       \
  public:                                                                                          \
    static const CRuntimeClass class##cls;                                                         \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                     \
    DECLARE_DYNAMIC(cls)                                                                           \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

// Definitions in the class's source file; each registers the record at load.
#define QUILO_IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                    \
    const CRuntimeClass cls::class##cls = {#cls, static_cast<int>(sizeof(cls)), schema, create,    \
                                           RUNTIME_CLASS(base)};                                   \
    const CRuntimeClass* cls::GetRuntimeClass() const {                                            \
        return RUNTIME_CLASS(cls);                                                                 \
    }                                                                                              \
    static const CClassRegistrar registrar_##cls(RUNTIME_CLASS(cls));

#define IMPLEMENT_DYNAMIC(cls, base) QUILO_IMPLEMENT_RUNTIMECLASS(cls, base, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                             \
    CObject* cls::CreateObject() {                                                                 \
        return new cls;                                                                            \
    }                                                                                              \
    QUILO_IMPLEMENT_RUNTIMECLASS(cls, base, kNoSchema, cls::CreateObject)

#define IMPLEMENT_SERIAL(cls, base, schema)                                                        \
    CObject* cls::CreateObject() {                                                                 \
        return new cls;                                                                            \
    }                                                                                              \
    QUILO_IMPLEMENT_RUNTIMECLASS(cls, base, schema, cls::CreateObject)
