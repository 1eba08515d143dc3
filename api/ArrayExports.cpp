// The typed-array exports. Creation and element edits go through the
// session's action list (recorded while recording is on); queries call the
// array directly. The size argument beside a value is not used: the element
// size comes from the array's type.
#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/cQLOException.h"
#include "core/cQLOarray.h"
#include "quilo20.h"

namespace {
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}

cQLOarray* ArrayOf(QLOOBJECT array) {
    return FromHandle<cQLOarray>(array);
}

// Reading a slot outside the array would read past its storage.
void RequireElement(const cQLOarray& array, int32_t index) {
    if (index < 0 || index >= array.GetSize()) ThrowException();
}
} // namespace

extern "C" {

int32_t QLO_ArrayCreate(QLOSESSION session, int32_t type, QLOOBJECT* array) {
    return ExportFrame([&] {
        cQLOobj* made = ListOf(session).ArrayCreate(type);
        *array = ToHandle(made);
    });
}

int32_t QLO_ArrayCreateInit(QLOSESSION, int32_t, int32_t, int32_t, QLOOBJECT*) {
    return ExportFrame([] { CNotSupportedException::Throw(); });
}

int32_t QLO_ArrayGetSize(QLOSESSION, QLOOBJECT array, int32_t* count) {
    return ExportFrame([&] { *count = ArrayOf(array)->GetSize(); });
}

int32_t QLO_ArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count) {
    return ExportFrame([&] { ListOf(session).ArraySetSize(ArrayOf(array), count); });
}

int32_t QLO_ArrayGetAt(QLOSESSION, QLOOBJECT array, int32_t index, void* buffer) {
    return ExportFrame([&] {
        RequireElement(*ArrayOf(array), index);
        ArrayOf(array)->GetAt(index, buffer);
    });
}

int32_t QLO_ArraySetAt(QLOSESSION session, QLOOBJECT array, int32_t index, const void* value,
                       int32_t) {
    return ExportFrame([&] { ListOf(session).ArraySetAt(ArrayOf(array), index, value); });
}

int32_t QLO_ArrayAdd(QLOSESSION session, QLOOBJECT array, const void* value, int32_t) {
    return ExportFrame([&] { ListOf(session).ArrayAdd(ArrayOf(array), value); });
}

int32_t QLO_ArrayInsertAt(QLOSESSION session, QLOOBJECT array, int32_t index, const void* value,
                          int32_t) {
    return ExportFrame([&] { ListOf(session).ArrayInsertAt(ArrayOf(array), index, value); });
}

int32_t QLO_ArrayRemoveAt(QLOSESSION session, QLOOBJECT array, int32_t index) {
    return ExportFrame([&] { ListOf(session).ArrayRemoveAt(ArrayOf(array), index); });
}

int32_t QLO_ArrayGetDataSize(QLOSESSION, QLOOBJECT array, int32_t index, int32_t* size) {
    return ExportFrame([&] {
        RequireElement(*ArrayOf(array), index);
        *size = ArrayOf(array)->GetDataSize(index);
    });
}

int32_t QLO_ArrayRemoveAll(QLOSESSION session, QLOOBJECT array) {
    return ExportFrame([&] { ListOf(session).ArrayRemoveAll(ArrayOf(array)); });
}

// Nothing to give back: answers "not done" at once.
int32_t QLO_ArrayFreeExtra(QLOSESSION, QLOOBJECT) {
    return QLO_ERR_NOT_DONE;
}

} // extern "C"
