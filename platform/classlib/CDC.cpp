// Device-context wrapper.
#include "platform/classlib/CDC.h"

#include "platform/classlib/CPen.h"

// Forwards each drawing call to GDI with the one handle that Attach stores and Detach clears.
IMPLEMENT_DYNAMIC(CDC, CObject)

bool CDC::Attach(HDC dc) {
    if (!dc || m_hDC) return false;
    m_hDC = dc;
    return true;
}

HDC CDC::Detach() {
    const HDC dc = m_hDC;
    m_hDC = 0;
    return dc;
}

POINT CDC::MoveTo(int x, int y) {
    // Zeroed first, so that the answer is still a defined point when MoveToEx fails without
    // filling it in.
    POINT previous{0, 0};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}

bool CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y) != FALSE;
}

HGDIOBJ CDC::SelectObject(const CPen* pen) {
    return ::SelectObject(m_hDC, pen ? pen->GetSafeHandle() : 0);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    return ::SelectObject(m_hDC, object);
}
