// The session's undo exports: each calls one operation of the session's
// action list and is not recorded itself.
#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "quilo20.h"

namespace {
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}
} // namespace

extern "C" {

int32_t QLO_SessionRecordActions(QLOSESSION session, int32_t flag) {
    return ExportFrame([&] { ListOf(session).SetRecording(flag); });
}

int32_t QLO_SessionGetNextUndoTag(QLOSESSION session, int32_t* tag) {
    // The tag is -1 when no marker lies before the current position.
    return ExportFrame([&] { *tag = ListOf(session).GetNextUndoTag(); });
}

int32_t QLO_SessionGetNextRedoTag(QLOSESSION session, int32_t* tag) {
    return ExportFrame([&] { *tag = ListOf(session).GetNextRedoTag(); });
}

int32_t QLO_SessionUndo(QLOSESSION session) {
    // Steps back through the nearest earlier marker, or to the start of the list if there is none.
    return ExportFrame([&] { ListOf(session).Undo(); });
}

int32_t QLO_SessionRedo(QLOSESSION session) {
    return ExportFrame([&] { ListOf(session).Redo(); });
}

int32_t QLO_SessionNumUndo(QLOSESSION session, int32_t* count) {
    // Counts markers, not actions: one marker followed by three edits counts as 1.
    return ExportFrame([&] { *count = ListOf(session).NumUndo(); });
}

int32_t QLO_SessionNumRedo(QLOSESSION session, int32_t* count) {
    return ExportFrame([&] { *count = ListOf(session).NumRedo(); });
}

int32_t QLO_SessionAddMarker(QLOSESSION session, int32_t tag) {
    // Adding a marker drops every undone step. A tag of -1 would not be recognised as a marker.
    return ExportFrame([&] { ListOf(session).AddMarker(tag); });
}

int32_t QLO_SessionClearActions(QLOSESSION session) {
    return ExportFrame([&] { ListOf(session).Clear(); });
}

int32_t QLO_SessionForgetActions(QLOSESSION session, int32_t steps) {
    // Drops the oldest done steps. With marker, edit, marker, edit all done, 1 removes the first
    // two entries; 0 removes none.
    return ExportFrame([&] { ListOf(session).Forget(steps); });
}

} // extern "C"
