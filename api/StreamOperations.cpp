// The action list's stream members: a loaded object is registered like a
// created one, so that while recording its loading can be undone.
#include "api/ObjectStream.h"
#include "api/cActionList.h"
#include "core/cQLOException.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"

uint32_t cActionList::GetSize(cQLOobj* object) {
    return ObjectArchiveLength(*object);
}

cQLOobj* cActionList::LoadFile(int fd) {
    CFile file(fd);
    return RegisterCreated(ReadObjectStream(file, 30000));
}

cQLOobj* cActionList::LoadMem(const void* data, int32_t size) {
    if (size < 0) ThrowException();
    CMemFile file(data, static_cast<unsigned>(size));
    return RegisterCreated(ReadObjectStream(file, 512));
}
