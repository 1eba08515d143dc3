// Sizing and placing the guide window beside the host window or the screen.
#include <algorithm>
#include <cstdint>

#include "guide/guide_internal.h"

namespace korvor {
namespace {

// Rectangles come from the shared record, which the other side writes, and
// from the host: sums and differences of their coordinates are taken wide
// and held to the 32-bit range instead of overflowing.
LONG held(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
LONG extent(LONG from, LONG to) {
    // Subtracts in 64 bits: from -2000000000 to 2000000000 is 4000000000, held to 2147483647.
    return held(int64_t{to} - from);
}

// The steps both sizing exports share; false when the host vetoed.
bool sizeGuide(HWND guide, LONG position, DWORD flags, LONG width, LONG height, bool inches) {
    const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
    if (position == -1) position = static_cast<LONG>(sharedWord(GUIDE_SHARED_POSITION));
    // A visible guide may have been moved by hand, so its real rectangle replaces the recorded
    // one. A hidden guide is parked off the screen, and its rectangle must not be taken.
    if (sharedWord(GUIDE_SHARED_VISIBLE)) {
        RECT now{};
        if (GetWindowRect(guide, &now)) setSharedRect(now);
    }
    if (!sharedSilent()) {
        LRESULT reply = 0;
        korvortNotify(host, WM_GUIDE_SIZING, guide,
                      static_cast<LPARAM>(sharedWord(GUIDE_SHARED_USER_VALUE)), &reply);
        // A nonzero reply is the veto. If the host cannot be reached, reply stays 0 and sizing
        // goes on.
        if (reply) return false;
    }
    RECT stored = sharedRect();
    // Keeping the size overrides the width and height passed in, also for inches, and then leaves
    // the window style alone.
    if (flags & GUIDE_SIZE_KEEP_SIZE) {
        width = extent(stored.left, stored.right);
        height = extent(stored.top, stored.bottom);
    } else if (inches) {
        int dx = 0, dy = 0;
        screenPixelsPerInch(&dx, &dy);
        // Sizes are in hundredths of an inch and cover the inside of the frame. At 96 pixels per
        // inch a width of 333 gives 319.68, cut to 319, plus both borders.
        width = 2 * GetSystemMetrics(SM_CXBORDER) + static_cast<LONG>(dx * 0.01 * width);
        height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYBORDER) +
                 static_cast<LONG>(dy * 0.01 * height);
        const DWORD style = static_cast<DWORD>(GetWindowLongA(guide, GWL_STYLE));
        SetWindowLongA(guide, GWL_STYLE,
                       static_cast<LONG>((style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX)) | WS_BORDER));
    }
    // Compares with the recorded position, so it must run before the new one is stored below.
    const bool place = (flags & GUIDE_SIZE_PLACE) ||
                       ((flags & GUIDE_SIZE_PLACE_IF_MOVED) &&
                        position != static_cast<LONG>(sharedWord(GUIDE_SHARED_POSITION)));
    if (place) {
        RECT reference{};
        GetWindowRect((flags & GUIDE_SIZE_SCREEN) ? GetDesktopWindow() : host, &reference);
        RECT r{0, 0, width, height};
        placeGuideRect(r, reference, flags);
        setSharedRect(r);
    } else {
        // Without placing, the top left corner stays and only the right and bottom edges follow
        // the new size.
        stored.right = held(int64_t{stored.left} + width);
        stored.bottom = held(int64_t{stored.top} + height);
        setSharedRect(stored);
    }
    setSharedWord(GUIDE_SHARED_POSITION, static_cast<uint32_t>(position));
    const RECT r = sharedRect();
    if (flags & GUIDE_SIZE_SHOW) {
        setSharedWord(GUIDE_SHARED_VISIBLE, 1);
        ShowWindow(guide, SW_SHOW);
        MoveWindow(guide, r.left, r.top, extent(r.left, r.right), extent(r.top, r.bottom), TRUE);
        SetWindowPos(guide, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
        setSharedWord(GUIDE_SHARED_VISIBLE, 0);
        // The hidden guide is parked at the screen's bottom right corner, while the record keeps
        // the rectangle meant for showing it.
        MoveWindow(guide, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   extent(r.left, r.right), extent(r.top, r.bottom), TRUE);
        ShowWindow(guide, SW_HIDE);
    }
    return true;
}

} // namespace

// Only the size of rect is used; its old position is ignored. LEFT wins over RIGHT and TOP over
// BOTTOM, and a direction without a flag is centred. The inset is 2.5 percent of the reference
// width in both directions. For a 300 x 200 guide against 0, 0, 1010, 800 with RIGHT alone, the
// inset is 25, left is 1010 - 25 - 300 = 685 and top is 400 - 100 = 300, giving 685, 300, 985,
// 500.
void placeGuideRect(RECT& rect, const RECT& reference, DWORD flags) {
    const int64_t w = extent(rect.left, rect.right);
    const int64_t h = extent(rect.top, rect.bottom);
    const int64_t refW = extent(reference.left, reference.right);
    const int64_t refH = extent(reference.top, reference.bottom);
    const int64_t inset = static_cast<int64_t>(0.025 * double(refW));
    int64_t left, top;
    if (flags & GUIDE_SIZE_LEFT)
        left = reference.left + inset;
    else if (flags & GUIDE_SIZE_RIGHT)
        left = reference.right - inset - w;
    else
        left = reference.left + static_cast<int64_t>(0.5 * double(refW)) - w / 2;
    if (flags & GUIDE_SIZE_TOP)
        top = reference.top + inset;
    else if (flags & GUIDE_SIZE_BOTTOM)
        top = reference.bottom - inset - h;
    else
        top = reference.top + static_cast<int64_t>(0.5 * double(refH)) - h / 2;
    rect = RECT{held(left), held(top), held(left + w), held(top + h)};
}

} // namespace korvor

using namespace korvor;

extern "C" WORD korvortSize(HWND hostWindow, LONG position, DWORD flags, LONG width, LONG height) {
    if (!hostWindow || !IsWindow(hostWindow) || !hasShared()) return kFailed;
    const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    if (!IsWindow(guide)) return kFailed;
    // The result is dropped on purpose of the contract here: a host veto still returns kOk.
    sizeGuide(guide, position, flags, width, height, false);
    return kOk;
}

extern "C" WORD korvortSizeToInches(HWND childWindow, LONG position, DWORD flags, LONG width,
                                    LONG height) {
    if (!childWindow) return kFailed;
    const HWND guide = GetParent(childWindow);
    if (!guide) return kFailed;
    // Taken before attaching, since attachGuide maps the record and hasShared would then be true.
    const bool first = !hasShared();
    if (first && !attachGuide(guide)) return kFailed;
    if (!sizeGuide(guide, position, flags, width, height, true)) return kOk;
    // Only the call that attached the guide takes the host out of the topmost windows and moves
    // the focus; later calls leave both alone.
    if (first) {
        SetWindowPos(sharedWord(GUIDE_SHARED_HOST_WINDOW), HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
        SetFocus(guide);
    }
    return kOk;
}
