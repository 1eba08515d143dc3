// Pen ownership.
#include "platform/classlib/CPen.h"

#include "platform/classlib/CException.h"

// Keeps one GDI pen at a time, with creation passing through Attach and destruction through
// DeleteObject.
IMPLEMENT_DYNAMIC(CPen, CObject)

CPen::CPen(int style, int width, COLORREF color) {
    if (!CreatePen(style, width, color)) CMemoryException::Throw();
}

CPen::~CPen() {
    DeleteObject();
}

bool CPen::CreatePen(int style, int width, COLORREF color) {
    return Attach(::CreatePen(style, width, color));
}

bool CPen::Attach(HPEN pen) {
    // A null pen is refused before the old one is deleted, so a failed CreatePen leaves the held
    // pen usable.
    if (!pen) return false;
    DeleteObject();
    m_hObject = pen;
    return true;
}

HPEN CPen::Detach() {
    const HPEN pen = m_hObject;
    m_hObject = 0;
    return pen;
}

bool CPen::DeleteObject() {
    if (!m_hObject) return false;
    const bool deleted = ::DeleteObject(m_hObject) != FALSE;
    m_hObject = 0;
    return deleted;
}
