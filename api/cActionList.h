// The session's action list. Its construction counts the session and, for
// the first one of the process, opens the real-time engine; its destruction
// clears the list and closes the engine after the last session.
#pragma once

#include <cstdint>

#include "platform/classlib/CObArray.h"
#include "platform/classlib/CObject.h"

class cActionList : public CObject {
  public:
    // Starts the engine for the session first; a failed start throws
    // cQLOException and leaves the session count as it was.
    explicit cActionList(int32_t deviceSelector);
    ~cActionList() override;
    cActionList(const cActionList&) = delete;
    cActionList& operator=(const cActionList&) = delete;

    // Drops every action on the list.
    void Clear();

    int32_t IsRecording() const { return m_bRecording; }
    int32_t GetPosition() const { return m_nPosition; }
    int32_t GetCount() const { return m_nCount; }

    // Count the session; the first one opens the engine and reads its capabilities.
    static void StartEngine(int32_t deviceSelector);
    // Uncount the session; the last one closes the engine (and its device).
    static void StopEngine();

  private:
    CObArray m_actions; // the actions, growing by 50
    int32_t m_bRecording = 0;
    int32_t m_nPosition = 0;
    int32_t m_nCount = 0;
};
