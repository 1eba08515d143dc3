// The GDI objects behind the handles: pixel surfaces, bitmaps, pens,
// brushes and device contexts. Internal to the layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/win32/handle_table.h"
#include "platform/win32/win32_gdi.h"

namespace qlowin {

struct FontObject;

// 32-bit pixels (blue in the low byte, then green, red), rows top-down.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Surface() = default;
    Surface(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0u) {}
    bool contains(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    uint32_t& at(int64_t x, int64_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int64_t x, int64_t y) const {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
};

// Colour conversions between COLORREF (red in the low byte) and pixels.
inline uint32_t pixelFromColor(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorFromPixel(uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct BitmapObject {
    Surface surface;
    HDC selectedInto = 0; // a bitmap is selected into at most one DC
};

struct PenObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct BrushObject {
    bool hollow = false;
    COLORREF color = 0;
};

// What SaveDC keeps and RestoreDC brings back.
struct DCState {
    HPEN pen = 0;
    std::shared_ptr<PenObject> penObject;
    HBRUSH brush = 0;
    std::shared_ptr<BrushObject> brushObject;
    HFONT font = 0;
    std::shared_ptr<FontObject> fontObject;
    HBITMAP bitmap = 0;
    std::shared_ptr<BitmapObject> bitmapObject;
    POINT position{0, 0};
    int dashPhase = 0; // how far the dash pattern has run since the last move
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
};

struct DeviceContext {
    bool display = false;
    std::shared_ptr<Surface> screen; // display DCs: the headless screen
    DCState state;
    std::vector<DCState> saved;

    Surface* surface() {
        if (display) return screen.get();
        return state.bitmapObject ? &state.bitmapObject->surface : nullptr;
    }
};

inline std::shared_ptr<DeviceContext> lookupDC(HDC dc) {
    return lookup<DeviceContext>(dc, HandleKind::DeviceContext);
}

// Stock objects are issued once and never deleted.
bool isStockObject(HGDIOBJ object);
// The 1 x 1 bitmap that a new memory DC holds.
HBITMAP stockBitmap();

} // namespace qlowin
