// The object exports shared by every library object: properties, update,
// duplication, destruction and VRML output. Those that change the object
// graph go through the session's action list.
#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/cQLOException.h"
#include "platform/classlib/CStdioFile.h"
#include "quilo20.h"

namespace {
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}
} // namespace

extern "C" {

// Any non-zero answer of the object (or of a recorded set) becomes -10000.
int32_t QLO_ObjectSetProperty(QLOSESSION session, QLOOBJECT object, int32_t id, const void* data,
                              int32_t size) {
    return ExportFrame([&] {
        if (ListOf(session).SetProperty(ObjectFromHandle(object), id, data, size) != kPropertyOk)
            ThrowException();
    });
}

int32_t QLO_ObjectGetProperty(QLOSESSION, QLOOBJECT object, int32_t id, void* buffer,
                              int32_t size) {
    return ExportFrame([&] {
        if (ObjectFromHandle(object)->GetProperty(id, buffer, size) != kPropertyOk)
            ThrowException();
    });
}

int32_t QLO_ObjectUpdate(QLOSESSION, QLOOBJECT object) {
    return ExportFrame([&] { ObjectFromHandle(object)->Update(); });
}

// The copy is written first; a class that makes none leaves null there and
// answers -10000.
int32_t QLO_ObjectDuplicate(QLOSESSION session, QLOOBJECT object, QLOOBJECT* copy) {
    return ExportFrame([&] {
        cQLOobj* made = ListOf(session).Duplicate(ObjectFromHandle(object));
        *copy = ToHandle(made);
        if (!made) ThrowException();
    });
}

int32_t QLO_ObjectDestroy(QLOSESSION session, QLOOBJECT object) {
    return ExportFrame([&] { ListOf(session).Destroy(ObjectFromHandle(object)); });
}

// The stream stays the caller's: it is neither flushed nor closed here.
int32_t QLO_ObjectOutputVRML(QLOSESSION, FILE* stream, int32_t indent, QLOOBJECT object,
                             QLOOBJECT context) {
    return ExportFrame([&] {
        CStdioFile file(stream);
        ObjectFromHandle(object)->OutputVRML(&file, indent, ObjectFromHandle(context));
    });
}

} // extern "C"
