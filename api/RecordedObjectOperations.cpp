// The action list's operations on any object: what is recorded while
// recording is on, and what happens at once otherwise.
#include "api/cActionList.h"
#include "api/cDestroyAction.h"
#include "api/cPropertyAction.h"
#include "core/cQLOobj.h"

// Never recorded: undoing the step it ran in leaves the copy alone.
cQLOobj* cActionList::Duplicate(cQLOobj* object) {
    return object->Duplicate();
}

// A set the object refuses changed nothing, so it is not recorded.
int cActionList::SetProperty(cQLOobj* object, int id, const void* data, int size) {
    if (!m_bRecording) return object->SetProperty(id, data, size);
    auto action = std::make_unique<cPropertyAction>(object, id, data, size);
    const int status = action->GetStatus();
    if (status != kPropertyOk) return status;
    AddAction(std::move(action));
    return kPropertyOk;
}

void cActionList::Destroy(cQLOobj* object) {
    if (!object) return;
    if (!m_bRecording) {
        delete object;
        return;
    }
    // When recording fails the object was not taken: it stays the host's.
    AddAction(std::make_unique<cDestroyAction>(object));
}
