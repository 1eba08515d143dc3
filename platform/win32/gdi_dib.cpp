// Setting device-independent bitmaps into device contexts.
#include <cstdlib>

#include "platform/win32/dib_reader.h"
#include "platform/win32/gdi_objects.h"

using namespace qlowin;

namespace {

// Folds a negative extent into its origin; answers whether it mirrored.
bool normalise(int64_t& origin, int64_t& extent) {
    if (extent >= 0) return false;
    origin += extent;
    extent = -extent;
    return true;
}

} // namespace

// Row r of the bitmap (counted from its bottom when it is bottom-up, from its
// top otherwise) lies in the bits when startScan <= r < startScan + lines; the
// source rectangle's origin is its lower-left corner in a bottom-up bitmap.
extern "C" int SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int sourceX,
                                 int sourceY, UINT startScan, UINT lines, const void* bits,
                                 const BITMAPINFO* info, UINT colorUse) {
    auto dc = lookupDC(handle);
    Surface* surface = dc ? dc->surface() : nullptr;
    DibLayout layout;
    if (!surface || !bits || !readDibLayout(info, colorUse, layout)) return 0;
    const auto* base = static_cast<const uint8_t*>(bits);
    const int64_t w = width, h = height;
    const int64_t firstRow = startScan, endRow = int64_t(startScan) + lines;
    for (int64_t k = 0; k < h; ++k) {
        // k counts destination rows from the top of the rectangle.
        const int64_t r = layout.bottomUp ? int64_t(sourceY) + h - 1 - k : int64_t(sourceY) + k;
        const int64_t destY = int64_t(y) + k;
        if (r < 0 || r >= layout.height || r < firstRow || r >= endRow || destY < 0 ||
            destY >= surface->height)
            continue;
        const uint8_t* row = base + size_t(r - firstRow) * layout.stride;
        for (int64_t c = 0; c < w; ++c) {
            const int64_t sx = int64_t(sourceX) + c, destX = int64_t(x) + c;
            if (sx < 0 || sx >= layout.width || destX < 0 || destX >= surface->width) continue;
            surface->at(destX, destY) = dibPixel(layout, row, int(sx));
        }
    }
    return int(lines);
}

// The bits hold every row of the bitmap. Each destination pixel takes the
// source pixel under its centre.
extern "C" int StretchDIBits(HDC handle, int x, int y, int width, int height, int sourceX,
                             int sourceY, int sourceWidth, int sourceHeight, const void* bits,
                             const BITMAPINFO* info, UINT colorUse, DWORD rop) {
    auto dc = lookupDC(handle);
    Surface* surface = dc ? dc->surface() : nullptr;
    DibLayout layout;
    if (!surface || !bits || rop != SRCCOPY || !readDibLayout(info, colorUse, layout)) return 0;
    int64_t dx = x, dy = y, dw = width, dh = height;
    int64_t sx = sourceX, sy = sourceY, sw = sourceWidth, sh = sourceHeight;
    const bool mirrorX = normalise(dx, dw) != normalise(sx, sw);
    const bool mirrorY = normalise(dy, dh) != normalise(sy, sh);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return 0;
    const auto* base = static_cast<const uint8_t*>(bits);
    for (int64_t j = 0; j < dh; ++j) {
        const int64_t destY = dy + j;
        if (destY < 0 || destY >= surface->height) continue;
        const int64_t t = mirrorY ? dh - 1 - j : j;
        const int64_t offset = (2 * t + 1) * sh / (2 * dh); // rows down from the rectangle's top
        const int64_t r = layout.bottomUp ? sy + sh - 1 - offset : sy + offset;
        if (r < 0 || r >= layout.height) continue;
        const uint8_t* row = base + size_t(r) * layout.stride;
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t destX = dx + i;
            if (destX < 0 || destX >= surface->width) continue;
            const int64_t u = mirrorX ? dw - 1 - i : i;
            const int64_t c = sx + (2 * u + 1) * sw / (2 * dw);
            if (c < 0 || c >= layout.width) continue;
            surface->at(destX, destY) = dibPixel(layout, row, int(c));
        }
    }
    return int(sh);
}
