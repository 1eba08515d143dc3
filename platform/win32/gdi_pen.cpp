// Pens, brushes and the background settings that dashed lines use.
#include "platform/win32/gdi_objects.h"

using namespace qlowin;

extern "C" HPEN CreatePen(int style, int width, COLORREF color) {
    // Bits outside the style mask, such as end-cap and join flags, are dropped before the range
    // check.
    const int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME) return 0;
    auto pen = std::make_shared<PenObject>();
    pen->style = kind;
    // Width 0 is the one-pixel pen, as is any width below it.
    pen->width = width < 1 ? 1 : width;
    pen->color = color & 0x00FFFFFFu;
    return issueHandle(HandleKind::Pen, pen);
}

extern "C" HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    brush->color = color & 0x00FFFFFFu;
    return issueHandle(HandleKind::Brush, brush);
}

extern "C" int SetBkMode(HDC handle, int mode) {
    auto dc = lookupDC(handle);
    // Neither mode has the value 0, so 0 can stand for failure.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    return previous;
}

extern "C" COLORREF SetBkColor(HDC handle, COLORREF color) {
    auto dc = lookupDC(handle);
    // Black is 0, so failure needs a value of its own. Clearing the top byte of each stored colour
    // keeps a previous colour from looking like CLR_INVALID.
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->state.bkColor;
    dc->state.bkColor = color & 0x00FFFFFFu;
    return previous;
}
