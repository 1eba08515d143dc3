// A pen object: owns a GDI pen that it created or was given, and deletes it
// with itself.
#pragma once

#include "platform/classlib/CObject.h"
#include "platform/win32/win32_gdi.h"

class CPen : public CObject {
    DECLARE_DYNAMIC(CPen)
  public:
    CPen() = default;
    // Creates the pen; a pen the platform cannot make is the out-of-memory exception.
    CPen(int style, int width, COLORREF color);
    ~CPen() override;
    CPen(const CPen&) = delete;
    CPen& operator=(const CPen&) = delete;

    // Creates a pen in place of the one held; false when none could be made.
    bool CreatePen(int style, int width, COLORREF color);
    // Takes over a created pen (deleting the one held); false for no pen.
    bool Attach(HPEN pen);
    // Gives the pen back to the caller, who deletes it.
    HPEN Detach();
    // Deletes the pen held, if any.
    bool DeleteObject();

    HPEN GetSafeHandle() const { return m_hObject; }
    operator HPEN() const { return m_hObject; } // NOLINT: used where a pen handle goes

  private:
    HPEN m_hObject = 0;
};
