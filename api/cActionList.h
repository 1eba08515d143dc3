// The session's action list: the undoable changes made through the API while
// recording is on, divided into steps by markers.
//
// Invariant: 0 <= position <= count == m_actions.size(). Entries below the
// position are done (their change is in effect), the rest are undone (their
// change is reversed and can be redone). The list owns every action and
// deletes one only after its discard: DiscardUndone when it is dropped while
// undone (Truncate, Clear), DiscardDone when dropped while done (Forget,
// Clear). Actions recorded before the first marker are never undone.
//
// Its construction counts the session and, for the first one of the process,
// opens the real-time engine; its destruction clears the list and closes the
// engine after the last session.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/cAction.h"
#include "platform/classlib/CObject.h"

class cQLOobj;

class cActionList : public CObject {
  public:
    // Starts the engine for the session first; a failed start throws
    // cQLOException and leaves the session count as it was.
    explicit cActionList(int32_t deviceSelector);
    ~cActionList() override;
    cActionList(const cActionList&) = delete;
    cActionList& operator=(const cActionList&) = delete;

    // The list itself
    void SetRecording(int32_t flag) { m_bRecording = flag; }
    int32_t IsRecording() const { return m_bRecording; }
    int32_t GetPosition() const { return m_nPosition; }
    int32_t GetCount() const { return static_cast<int32_t>(m_actions.size()); }
    int NumUndo() const;
    int NumRedo() const;
    int CanUndo() const { return NumUndo() != 0; }
    int CanRedo() const { return NumRedo() != 0; }
    int32_t GetNextUndoTag() const;
    int32_t GetNextRedoTag() const;
    // One step each; nothing when no step is there.
    void Undo();
    void Redo();
    // Appends a marker whether or not recording is on.
    void AddMarker(int32_t tag);
    // Drops every undone action, newest first.
    void Truncate();
    // Drops the oldest n steps of the done actions (the run before the first
    // marker counts as one step).
    void Forget(int n);
    // Drops every action.
    void Clear();
    // Drops the undone actions, then appends the action as done. When storing
    // fails the action is deleted and the exception passes on.
    void AddAction(std::unique_ptr<cAction> action);
    // Records the object's creation while recording is on and answers it; a
    // failed recording deletes the object and passes the exception on.
    cQLOobj* RegisterCreated(cQLOobj* object);

    // Recorded operations on objects
    cQLOobj* Duplicate(cQLOobj* object);
    // Recording on: the object's status (-10000-bound when it refused, and
    // then nothing is recorded); off: the object's status.
    int SetProperty(cQLOobj* object, int id, const void* data, int size);
    void Destroy(cQLOobj* object);

    // Count the session; the first one opens the engine and reads its capabilities.
    static void StartEngine(int32_t deviceSelector);
    // Uncount the session; the last one closes the engine (and its device).
    static void StopEngine();

  private:
    std::vector<std::unique_ptr<cAction>> m_actions;
    int32_t m_bRecording = 0;
    int32_t m_nPosition = 0;
};
