// The object-stream exports: sizing, saving to a borrowed descriptor or to a
// memory block, and loading from either.
#include <algorithm>
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/ObjectStream.h"
#include "api/cSession.h"
#include "core/cQLOException.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"
#include "quilo20.h"

namespace {
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}
} // namespace

extern "C" {

int32_t QLO_ObjectGetSize(QLOSESSION session, QLOOBJECT object, int32_t* size) {
    return ExportFrame([&] {
        const uint32_t length = ListOf(session).GetSize(ObjectFromHandle(object));
        *size = static_cast<int32_t>(length + kObjectStreamHeaderSize);
    });
}

// The descriptor stays open, just after the stream.
int32_t QLO_ObjectSaveFile(QLOSESSION, int32_t fd, QLOOBJECT object) {
    return ExportFrame([&] {
        CFile file(fd);
        WriteObjectStream(file, *ObjectFromHandle(object), 20000);
    });
}

// A buffer shorter than the stream receives its first bytes and the export
// fails: a cut stream is no stream.
int32_t QLO_ObjectSaveMem(QLOSESSION, QLOOBJECT object, void* buffer, int32_t size) {
    return ExportFrame([&] {
        const int32_t room = std::max<int32_t>(size, 0);
        CMemFile file(static_cast<unsigned>(std::max<int32_t>(room, 1024)));
        WriteObjectStream(file, *ObjectFromHandle(object), 512);
        const size_t length = static_cast<size_t>(file.GetLength());
        const size_t copied = std::min(length, static_cast<size_t>(room));
        if (copied) std::memcpy(buffer, file.GetData(), copied);
        if (copied < length) ThrowException();
    });
}

int32_t QLO_ObjectLoadFile(QLOSESSION session, int32_t fd, QLOOBJECT* object) {
    return ExportFrame([&] {
        cQLOobj* loaded = ListOf(session).LoadFile(fd);
        *object = ToHandle(loaded);
    });
}

int32_t QLO_ObjectLoadMem(QLOSESSION session, const void* data, int32_t size, QLOOBJECT* object) {
    return ExportFrame([&] {
        cQLOobj* loaded = ListOf(session).LoadMem(data, size);
        *object = ToHandle(loaded);
    });
}

} // extern "C"
