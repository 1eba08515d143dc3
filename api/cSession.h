// The session: a root object with its own action list, which starts the
// engine with the session and stops it with the session's end. Sessions are
// never archived and cannot be created by name.
#pragma once

#include <cstdint>

#include "api/cActionList.h"
#include "core/cQLOobj.h"

// Session properties besides those of cQLOobj.
enum SessionPropertyId : int {
    PROPERTY_ENGINE_BLOCK = 15, // variable size, held by the engine
    PROPERTY_DEVICE_MODE = 16,  // 32-bit device mode
};

class cSession : public cQLOobj {
    DECLARE_DYNAMIC(cSession)
  public:
    // Starts the engine through the action list; a failed start throws
    // cQLOException and the session is not made.
    explicit cSession(int32_t deviceSelector);
    ~cSession() override = default;

    int SetProperty(int id, const void* data, int size) override;
    int GetProperty(int id, void* buffer, int size) override;

    cActionList& GetActionList() { return m_ActionList; }

  private:
    cActionList m_ActionList;
};
