// Lines, polylines, rectangles and single pixels.
#include <algorithm>

#include "platform/win32/gdi_line_raster.h"

using namespace qlowin;

namespace {

// Draws an open polyline with the DC's pen; the dash pattern runs on along it.
void drawPolyline(DeviceContext& dc, const POINT* points, size_t count) {
    // A memory DC without a bitmap has no surface. Nothing is drawn then, yet Polyline and
    // PolyPolyline still answer TRUE.
    Surface* surface = dc.surface();
    if (!surface) return;
    const LinePen pen = linePenOf(dc.state);
    // The phase is passed by reference through every segment, so dashes run on round the corners.
    // It is local, so the phase that LineTo keeps in the DC stays as it was.
    int phase = 0;
    for (size_t i = 1; i < count; ++i)
        drawLine(*surface, pen, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, phase);
}

// Fills a half-open area: right and bottom are not painted. Clipping comes first, so left -5 and
// right 3 paint columns 0 to 2, and an area wholly outside leaves the loops nothing to do.
void fillRect(Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
              uint32_t pixel) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, s.width);
    bottom = std::min<int64_t>(bottom, s.height);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x)
            s.at(x, y) = pixel;
}

} // namespace

extern "C" BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    auto dc = lookupDC(handle);
    if (!dc) return FALSE;
    if (previous) *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    // A move starts a new figure, so its dash pattern begins afresh.
    dc->state.dashPhase = 0;
    return TRUE;
}

extern "C" BOOL LineTo(HDC handle, int x, int y) {
    auto dc = lookupDC(handle);
    if (!dc) return FALSE;
    // The DC's own phase is advanced here, so a chain of LineTo calls shows one unbroken dash
    // pattern. The position below moves even when there is no surface.
    if (Surface* surface = dc->surface())
        drawLine(*surface, linePenOf(dc->state), dc->state.position.x, dc->state.position.y, x, y,
                 dc->state.dashPhase);
    dc->state.position = POINT{x, y};
    return TRUE;
}

extern "C" BOOL Polyline(HDC handle, const POINT* points, int count) {
    auto dc = lookupDC(handle);
    if (!dc || !points || count < 2) return FALSE;
    drawPolyline(*dc, points, size_t(count));
    return TRUE;
}

// Every polyline needs two points at least, else nothing is drawn.
extern "C" BOOL PolyPolyline(HDC handle, const POINT* points, const DWORD* counts,
                             DWORD polylineCount) {
    auto dc = lookupDC(handle);
    if (!dc || !points || !counts || polylineCount == 0) return FALSE;
    // All counts are checked before the first line is drawn, so a refused call leaves the surface
    // untouched.
    for (DWORD i = 0; i < polylineCount; ++i)
        if (counts[i] < 2) return FALSE;
    const POINT* run = points;
    for (DWORD i = 0; i < polylineCount; ++i) {
        drawPolyline(*dc, run, counts[i]);
        // The polylines lie end to end in one array: with counts 3 and 2, the second starts at
        // points[3].
        run += counts[i];
    }
    return TRUE;
}

// The rectangle covers left to right - 1 and top to bottom - 1: filled with
// the brush and outlined with the pen.
extern "C" BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    auto dc = lookupDC(handle);
    if (!dc) return FALSE;
    Surface* surface = dc->surface();
    if (!surface) return TRUE;
    // The corners may come in either order. The 64-bit values keep r - l from overflowing at the
    // extremes of int.
    int64_t l = std::min(left, right), r = std::max(left, right);
    int64_t t = std::min(top, bottom), b = std::max(top, bottom);
    // An empty rectangle counts as success and draws nothing.
    if (r - l < 1 || b - t < 1) return TRUE;
    const LinePen pen = linePenOf(dc->state);
    const bool outlined = pen.style != PS_NULL;
    if (dc->state.brushObject && !dc->state.brushObject->hollow) {
        // Without an outline the platform leaves the last column and row.
        const int64_t shrink = outlined ? 0 : 1;
        // With a PS_NULL pen, a rectangle from 0 to 10 fills 0 to 8; with an outline, the fill
        // reaches 9 and the pen then paints over its edge.
        fillRect(*surface, l, t, r - shrink, b - shrink,
                 pixelFromColor(dc->state.brushObject->color));
    }
    if (outlined) {
        // The first corner is repeated to close the ring. A one-pixel line leaves out its end
        // point, which the next side draws as its start.
        const int64_t corners[5][2] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}};
        int phase = 0;
        for (int i = 1; i < 5; ++i)
            drawLine(*surface, pen, corners[i - 1][0], corners[i - 1][1], corners[i][0],
                     corners[i][1], phase);
    }
    return TRUE;
}

extern "C" COLORREF GetPixel(HDC handle, int x, int y) {
    auto dc = lookupDC(handle);
    Surface* surface = dc ? dc->surface() : nullptr;
    // Surface::at does no range check of its own, so contains must come first.
    if (!surface || !surface->contains(x, y)) return CLR_INVALID;
    return colorFromPixel(surface->at(x, y));
}

extern "C" COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    auto dc = lookupDC(handle);
    Surface* surface = dc ? dc->surface() : nullptr;
    if (!surface || !surface->contains(x, y)) return CLR_INVALID;
    surface->at(x, y) = pixelFromColor(color);
    // Answers the colour asked for without its top byte, so a success cannot equal CLR_INVALID.
    return color & 0x00FFFFFFu;
}
