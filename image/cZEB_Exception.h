// The exception of a failing renderer status. It answers the runtime class
// of the model's exception, so every catcher of that treats it alike, and
// carries the renderer's text for the status.
#pragma once

#include "core/cQLOException.h"
#include "renderer/system/ZvStatus.h"

class cZEB_Exception : public cQLOException {
  public:
    static constexpr unsigned kTextSize = 501; // up to 500 characters and the NUL

    explicit cZEB_Exception(ZvStatus status);
    bool GetErrorMessage(char* buffer, unsigned size) const override;
    ZvStatus GetStatus() const { return m_status; }
    const char* GetText() const { return m_text; }

  private:
    ZvStatus m_status;
    char m_text[kTextSize];
};

// Throws a new cZEB_Exception for the status; the host's abort (-1) and
// success throw nothing.
void ThrowRenderError(ZvStatus status);
