/*
 * Checks device contexts from the outside: each test creates DCs, changes their selected objects
 * or pixels, then reads the result back with GetDeviceCaps, GetCurrentObject or GetPixel. Most
 * drawing goes to a MemoryDC, which comes with a bitmap already selected. Screen size and pixels
 * per inch belong to the whole process, not to a DC, so a test that changes them sets them again
 * before it ends. Pens are usually deselected before deletion, and two tests cover deleting an
 * object still in use.
 */
#include <gtest/gtest.h>

#include "gdi_test_support.h"

TEST(GdiDC, DisplayDCFollowsTheScreenSize) {
    qlowinSetScreenSize(320, 200);
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, 0u);
    EXPECT_EQ(GetDeviceCaps(display, HORZRES), 320);
    EXPECT_EQ(GetDeviceCaps(display, VERTRES), 200);
    EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(display, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    // The width is in millimetres and rounded to nearest: 320 * 25.4 / 96 = 84.67 gives 85, where
    // truncation would give 84.
    EXPECT_EQ(GetDeviceCaps(display, HORZSIZE), 85); // 320 pixels at 96 per inch
    QLOWIN_SURFACE s{};
    ASSERT_TRUE(qlowinGetDCSurface(display, &s));
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    // Two display DCs draw on one screen.
    HDC second = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    SetPixel(display, 5, 6, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(second, 5, 6), RGB(1, 2, 3));
    DeleteDC(second);
    DeleteDC(display);
    // The size outlives the DCs, so without this call later tests would run on a 320 x 200 screen.
    qlowinSetScreenSize(1024, 768);
    EXPECT_EQ(CreateDCA("PRINTER", nullptr, nullptr, nullptr), 0u);
    // The device name matches in either case, while an unsupported device gives a null handle.
    HDC lower = CreateDCA("display", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetObjectType(lower), OBJ_DC);
    DeleteDC(lower);
}

TEST(GdiDC, LogPixelsAreASetting) {
    HDC dc = CreateCompatibleDC(0);
    // Set after the DC exists: capabilities are looked up at the time of the query, not fixed at
    // creation.
    qlowinSetLogPixels(120);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    qlowinSetLogPixels(96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    // A memory DC reports the screen's width here, not that of its own bitmap.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    DeleteDC(dc);
}

TEST(GdiDC, SelectObjectAnswersThePreviousObjectOfThatKind) {
    MemoryDC m(4, 4);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    EXPECT_EQ(SelectObject(m.dc(), red), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(m.dc(), blue), red);
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_PEN), blue);
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_BITMAP), m.bitmap());
    EXPECT_EQ(GetObjectType(m.dc()), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(red), OBJ_PEN);
    // A value that is no object's handle is refused with 0.
    EXPECT_EQ(SelectObject(m.dc(), 12345), 0u);
    // Deselects blue so that neither pen is in use when deleted.
    SelectObject(m.dc(), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))); // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
}

TEST(GdiDC, PenDeletedWhileSelectedKeepsDrawingSafely) {
    MemoryDC m(4, 1);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(m.dc(), red);
    // Deletion succeeds even though the pen is selected, and the DC goes on drawing with it. A
    // selected bitmap behaves differently: its deletion is refused.
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(m.dc(), 0, 0, nullptr);
    // The end point is not drawn, so this covers pixels 0 and 1.
    LineTo(m.dc(), 2, 0);
    EXPECT_EQ(GetPixel(m.dc(), 1, 0), RGB(255, 0, 0));
}

TEST(GdiDC, BitmapLivesInOneDCAtATime) {
    MemoryDC m(4, 4);
    HDC other = CreateCompatibleDC(m.dc());
    EXPECT_EQ(SelectObject(other, m.bitmap()), 0u);
    EXPECT_FALSE(DeleteObject(m.bitmap()));
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(SelectObject(display, m.bitmap()), 0u);
    DeleteDC(display);
    // A new memory DC holds a 1 x 1 bitmap.
    QLOWIN_SURFACE s{};
    ASSERT_TRUE(qlowinGetDCSurface(other, &s));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);
    DeleteDC(other);
}

TEST(GdiDC, RestoreDCBringsBackSavedStates) {
    MemoryDC m(6, 1);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(m.dc(), red);
    MoveToEx(m.dc(), 1, 0, nullptr);
    EXPECT_EQ(SaveDC(m.dc()), 1);
    SelectObject(m.dc(), green);
    EXPECT_EQ(SaveDC(m.dc()), 2);
    SelectObject(m.dc(), GetStockObject(WHITE_PEN));
    // A negative level counts back from the newest save, so -1 restores level 2 (green); a
    // positive one names the level itself. Restoring uses up the level.
    EXPECT_TRUE(RestoreDC(m.dc(), -1));
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_PEN), green);
    EXPECT_TRUE(RestoreDC(m.dc(), 1));
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_PEN), red);
    EXPECT_FALSE(RestoreDC(m.dc(), 1)); // nothing left to restore
    LineTo(m.dc(), 3, 0);
    EXPECT_EQ(GetPixel(m.dc(), 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetCurrentObject(m.dc(), OBJ_BITMAP), m.bitmap());
    SelectObject(m.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(red);
    DeleteObject(green);
}

TEST(GdiDC, BitBltCopiesTheRectangleBetweenMemoryDCs) {
    MemoryDC from(4, 4), to(5, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(from.dc(), x, y, RGB(x * 10 + 1, y * 10 + 1, 7));
    // Target (x, y) reads source (x - 1, y - 1): target (2, 1) gets source (1, 0), which is
    // RGB(11, 1, 7).
    ASSERT_TRUE(BitBlt(to.dc(), 2, 1, 2, 3, from.dc(), 1, 0, SRCCOPY));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 4;
            EXPECT_EQ(GetPixel(to.dc(), x, y),
                      inside ? RGB((x - 1) * 10 + 1, (y - 1) * 10 + 1, 7) : RGB(0, 0, 0))
                << x << "," << y;
        }
    // Parts outside either surface are left out.
    MemoryDC small(3, 3);
    // Clipping the left edge must shift the source too: target column 0 reads source column 1, and
    // target (2, 2) reads source (3, 1). Row 0 lies above the rectangle and stays black.
    ASSERT_TRUE(BitBlt(small.dc(), -1, 1, 10, 10, from.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(small.dc(), 0, 1), RGB(11, 1, 7));
    EXPECT_EQ(GetPixel(small.dc(), 2, 2), RGB(31, 11, 7));
    EXPECT_EQ(GetPixel(small.dc(), 0, 0), RGB(0, 0, 0));
    // A DC copied onto itself reads the pixels as they were.
    ASSERT_TRUE(BitBlt(from.dc(), 1, 0, 3, 1, from.dc(), 0, 0, SRCCOPY));
    // Column 3 gets the old column 2. Copying left to right in place would have spread column 0
    // and given RGB(1, 1, 7).
    EXPECT_EQ(GetPixel(from.dc(), 3, 0), RGB(21, 1, 7));
    // This operation needs no source, so a null source DC is accepted.
    EXPECT_TRUE(BitBlt(small.dc(), 0, 0, 3, 3, 0, 0, 0, WHITENESS));
    EXPECT_EQ(GetPixel(small.dc(), 1, 1), RGB(255, 255, 255));
    // Valid DCs are not enough: this operation code makes the call fail instead of falling back to
    // a plain copy.
    EXPECT_FALSE(BitBlt(small.dc(), 0, 0, 3, 3, from.dc(), 0, 0, 0x00660046u));
}
