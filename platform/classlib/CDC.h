// A device-context wrapper: it attaches to a device context that belongs to
// someone else (a view's, a host's) and draws through it. It never deletes
// the device context: detach it, or let the wrapper go.
#pragma once

#include "platform/classlib/CObject.h"
#include "platform/win32/win32_gdi.h"

class CPen;

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
  public:
    CDC() = default;
    ~CDC() override = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Attaches to the device context; false for none or while one is attached.
    bool Attach(HDC dc);
    // Lets go of the device context and answers it.
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }

    // Moves the current position; answers the previous one.
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Draws from the current position up to (not including) the point.
    bool LineTo(int x, int y);
    bool LineTo(POINT point) { return LineTo(point.x, point.y); }
    // Selects the pen; answers the pen handle that was selected before
    // (select it again to restore).
    HGDIOBJ SelectObject(const CPen* pen);
    HGDIOBJ SelectObject(HGDIOBJ object);

  private:
    HDC m_hDC = 0;
};
