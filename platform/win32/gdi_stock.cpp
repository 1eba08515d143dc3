// Stock pens, brushes, fonts and the default bitmap of memory DCs.
#include "platform/win32/gdi_font_face.h"
#include "platform/win32/gdi_objects.h"

namespace qlowin {
namespace {
// Sizes the handle array and bounds GetStockObject, so an index added to makeStock must be below
// it.
constexpr int kStockCount = 20;

// A 0 in either member means that the object has not been made yet; each is made on first request
// and then kept.
struct StockObjects {
    HGDIOBJ handles[kStockCount] = {};
    HBITMAP bitmap = 0;
};
// Built on the first call, so use during static initialisation elsewhere does not depend on the
// order of files.
StockObjects& stock() {
    static StockObjects s;
    return s;
}

HGDIOBJ makeBrush(bool hollow, COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    brush->hollow = hollow;
    brush->color = color;
    return issueHandle(HandleKind::Brush, brush);
}

// The width stays at PenObject's default of 1.
HGDIOBJ makePen(int style, COLORREF color) {
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    pen->color = color;
    return issueHandle(HandleKind::Pen, pen);
}

// Makes a new object at each call. GetStockObject stores the result, which is what keeps a stock
// handle the same from call to call.
HGDIOBJ makeStock(int index) {
    switch (index) {
    case WHITE_BRUSH:
        return makeBrush(false, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return makeBrush(false, RGB(192, 192, 192));
    case GRAY_BRUSH:
        return makeBrush(false, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return makeBrush(false, RGB(64, 64, 64));
    case BLACK_BRUSH:
        return makeBrush(false, RGB(0, 0, 0));
    case NULL_BRUSH:
        // The hollow flag makes Rectangle skip its fill, so the colour 0 is not painted as black.
        return makeBrush(true, 0);
    case WHITE_PEN:
        return makePen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
        return makePen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
        return makePen(PS_NULL, 0);
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        auto font = makeStockFont(index == SYSTEM_FONT);
        return font ? issueHandle(HandleKind::Font, font) : 0;
    }
    default:
        return 0;
    }
}
} // namespace

bool isStockObject(HGDIOBJ object) {
    // Slots not made yet hold 0, so without this test a null handle would pass for a stock object.
    if (object == 0) return false;
    const StockObjects& s = stock();
    if (object == s.bitmap) return true;
    for (HGDIOBJ h : s.handles)
        if (h == object) return true;
    return false;
}

HBITMAP stockBitmap() {
    StockObjects& s = stock();
    // Every caller gets this same handle. It is kept outside the handles array, so GetStockObject
    // cannot answer it.
    if (s.bitmap == 0) {
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->surface = Surface(1, 1);
        s.bitmap = issueHandle(HandleKind::Bitmap, bitmap);
    }
    return s.bitmap;
}

} // namespace qlowin

using namespace qlowin;

extern "C" HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= kStockCount) return 0;
    StockObjects& s = stock();
    // A result of 0, from an unknown index or a font that could not be made, is not remembered as
    // final: the next call tries again.
    if (s.handles[index] == 0) s.handles[index] = makeStock(index);
    return s.handles[index];
}
