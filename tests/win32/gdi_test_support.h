// A memory DC with a bitmap of its own, for the GDI tests.
#pragma once

#include <set>
#include <utility>

#include "platform/win32/qlowin.h"

class MemoryDC {
  public:
    MemoryDC(int width, int height) {
        dc_ = CreateCompatibleDC(0);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        previous_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryDC() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

    // The pixels that are not black, as (x, y) pairs.
    std::set<std::pair<int, int>> lit() const {
        std::set<std::pair<int, int>> out;
        QLOWIN_SURFACE s{};
        qlowinGetDCSurface(dc_, &s);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.pixels[y * (s.stride / 4) + x] != 0) out.insert({x, y});
        return out;
    }

  private:
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ previous_ = 0;
};

// Selects a pen for the life of the object and deletes it afterwards.
class ScopedPen {
  public:
    ScopedPen(HDC dc, int style, int width, COLORREF color) : dc_(dc) {
        pen_ = CreatePen(style, width, color);
        previous_ = SelectObject(dc, pen_);
    }
    ~ScopedPen() {
        SelectObject(dc_, previous_);
        DeleteObject(pen_);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

  private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ previous_;
};
