// Bitmaps and the transfer between device contexts.
#include <algorithm>
#include <new>

#include "platform/win32/gdi_objects.h"

using namespace qlowin;

// Bitmaps hold at most this many pixels (a 16384 x 16384 image).
static constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

extern "C" HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!lookupDC(dc) || width < 0 || height < 0 || int64_t(width) * height > kMaxBitmapPixels)
        return 0;
    // A zero-sized request gives the 1 x 1 bitmap, as on the platform.
    if (width == 0 || height == 0) width = height = 1;
    try {
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->surface = Surface(width, height);
        return issueHandle(HandleKind::Bitmap, bitmap);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Copies (SRCCOPY) or fills (BLACKNESS, WHITENESS) a rectangle; the parts
// that lie outside the source or the destination are left out.
extern "C" BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, DWORD rop) {
    auto destDC = lookupDC(dest);
    Surface* to = destDC ? destDC->surface() : nullptr;
    if (!to) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    if (rop == BLACKNESS || rop == WHITENESS) {
        const uint32_t pixel = rop == BLACKNESS ? 0u : 0x00FFFFFFu;
        for (int64_t row = std::max(0, y); row < std::min<int64_t>(int64_t(y) + height, to->height);
             ++row)
            for (int64_t col = std::max(0, x);
                 col < std::min<int64_t>(int64_t(x) + width, to->width); ++col)
                to->at(col, row) = pixel;
        return TRUE;
    }
    if (rop != SRCCOPY) return FALSE;
    auto sourceDC = lookupDC(source);
    const Surface* from = sourceDC ? sourceDC->surface() : nullptr;
    if (!from) return FALSE;

    // Clip the rectangle against both surfaces.
    int64_t dx0 = x, dy0 = y, sx0 = sourceX, sy0 = sourceY, w = width, h = height;
    auto clipStart = [](int64_t& a, int64_t& b, int64_t& extent) {
        const int64_t cut = std::max<int64_t>({0, -a, -b});
        a += cut;
        b += cut;
        extent -= cut;
    };
    clipStart(dx0, sx0, w);
    clipStart(dy0, sy0, h);
    w = std::min({w, int64_t(to->width) - dx0, int64_t(from->width) - sx0});
    h = std::min({h, int64_t(to->height) - dy0, int64_t(from->height) - sy0});
    if (w <= 0 || h <= 0) return TRUE;

    // Through a copy, so that a DC copying onto itself reads what was there.
    std::vector<uint32_t> rows(size_t(w * h));
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c)
            rows[size_t(r * w + c)] = from->at(sx0 + c, sy0 + r);
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c)
            to->at(dx0 + c, dy0 + r) = rows[size_t(r * w + c)];
    return TRUE;
}
