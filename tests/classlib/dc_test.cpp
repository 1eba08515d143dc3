/*
 * Checks that the DC wrapper draws through a borrowed device context without deleting it, and that
 * the pen wrapper deletes the handle it holds. Handles are copied out before a wrapper goes, and
 * GetObjectType then tells whether the object behind them still exists.
 */
#include <gtest/gtest.h>

#include "platform/classlib/CDC.h"
#include "platform/classlib/CPen.h"
#include "platform/classlib/TryScope.h"

namespace {
// A memory DC with a bitmap of its own.
struct MemoryDC {
    MemoryDC(int width, int height) {
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        previous = ::SelectObject(dc, bitmap);
    }
    // The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    ~MemoryDC() {
        ::SelectObject(dc, previous);
        ::DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};
} // namespace

TEST(DeviceContext, DrawsWithTheSelectedPenAndLeavesTheDCToItsOwner) {
    MemoryDC target(8, 8);
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(target.dc));
        EXPECT_FALSE(dc.Attach(target.dc)); // one at a time
        const HGDIOBJ before = dc.SelectObject(&pen);
        EXPECT_EQ(dc.MoveTo(1, 2).x, 0);
        const POINT at = dc.MoveTo(1, 2);
        EXPECT_EQ(at.x, 1);
        EXPECT_EQ(at.y, 2);
        EXPECT_TRUE(dc.LineTo(5, 2));
        // Selecting the earlier object back returns the pen, which shows that it was the one in
        // use.
        EXPECT_EQ(dc.SelectObject(before), pen.GetSafeHandle());
        EXPECT_EQ(dc.Detach(), target.dc);
        EXPECT_EQ(dc.GetSafeHdc(), 0u);
        ASSERT_TRUE(dc.Attach(target.dc)); // the wrapper goes without deleting it
    }
    // LineTo leaves out its end point, so the line from 1 to 5 colours x = 1 to 4.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(GetPixel(target.dc, x, 2), x >= 1 && x < 5 ? RGB(255, 0, 0) : RGB(0, 0, 0)) << x;
    EXPECT_EQ(GetObjectType(target.dc), static_cast<DWORD>(OBJ_MEMDC));
}

TEST(Pen, OwnsWhatItCreatesOrIsGiven) {
    HPEN kept = 0;
    {
        CPen pen;
        EXPECT_FALSE(pen.Attach(0));
        ASSERT_TRUE(pen.CreatePen(PS_DASH, 1, RGB(0, 0, 255)));
        kept = pen.GetSafeHandle();
        EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_PEN));
        ASSERT_TRUE(pen.Attach(CreatePen(PS_SOLID, 2, 0))); // the first is deleted
        EXPECT_EQ(GetObjectType(kept), 0u);
        kept = pen.GetSafeHandle();
    }
    EXPECT_EQ(GetObjectType(kept), 0u); // deleted with the object

    CPen pen(PS_SOLID, 1, 0);
    // Detach gives the handle up, so the test has to delete it itself.
    const HPEN given = pen.Detach();
    EXPECT_EQ(pen.GetSafeHandle(), 0u);
    EXPECT_EQ(GetObjectType(given), static_cast<DWORD>(OBJ_PEN));
    DeleteObject(given);
}
