/*
 * Checks which pixels pens and brushes touch on small memory surfaces, for lines, polylines,
 * dashes, rectangles and single pixels. row(), column() and join() build an expected set of
 * coordinates to compare with lit(), so a stray pixel fails a test as much as a missing one;
 * GetPixel is used where the colour matters. LineTo starts from the DC's current position, so a
 * MoveToEx comes before the first segment of a line. A ScopedPen is declared after its MemoryDC
 * and is therefore destroyed before it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "gdi_test_support.h"

using Pixels = std::set<std::pair<int, int>>;

namespace {
// Both ends are included: row(1, 1, 7) is seven pixels. An end below the start gives an empty set.
Pixels row(int y, int x0, int x1) {
    Pixels out;
    for (int x = x0; x <= x1; ++x)
        out.insert({x, y});
    return out;
}
Pixels column(int x, int y0, int y1) {
    Pixels out;
    for (int y = y0; y <= y1; ++y)
        out.insert({x, y});
    return out;
}
// Takes a by value, so the caller's set does not change; pixels in both sets, such as corners, are
// kept once.
Pixels join(Pixels a, const Pixels& b) {
    a.insert(b.begin(), b.end());
    return a;
}
} // namespace

TEST(GdiLines, RedLineSetsItsPixelsUpToTheEndPoint) {
    MemoryDC m(10, 10);
    ScopedPen pen(m.dc(), PS_SOLID, 1, RGB(255, 0, 0));
    MoveToEx(m.dc(), 1, 1, nullptr);
    ASSERT_TRUE(LineTo(m.dc(), 8, 1));
    // The platform's line leaves its end point for the next segment.
    EXPECT_EQ(m.lit(), row(1, 1, 7));
    for (int x = 1; x <= 7; ++x)
        EXPECT_EQ(GetPixel(m.dc(), x, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(m.dc(), 8, 1), RGB(0, 0, 0));
    POINT at{};
    // MoveToEx hands back the old position: LineTo moved it to the end point even though that
    // pixel stayed black.
    MoveToEx(m.dc(), 0, 0, &at);
    EXPECT_EQ(at.x, 8);
    EXPECT_EQ(at.y, 1);
}

TEST(GdiLines, DiagonalAndSteepLinesStepOnePixelPerRow) {
    MemoryDC m(10, 10);
    ScopedPen pen(m.dc(), PS_SOLID, 1, RGB(0, 255, 0));
    MoveToEx(m.dc(), 0, 0, nullptr);
    LineTo(m.dc(), 4, 4);
    MoveToEx(m.dc(), 9, 9, nullptr);
    LineTo(m.dc(), 8, 5); // steep, upwards
    // Both lines take 4 steps and so 4 pixels. The steep one goes 1 to the left over 4 rows: x is
    // 8.75 at y 8 and rounds to 9, 8.5 at y 7 and goes to 8, and 8.25 at y 6 gives 8.
    Pixels expected{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 9}, {9, 8}, {8, 7}, {8, 6}};
    EXPECT_EQ(m.lit(), expected);
}

TEST(GdiLines, PolylineAndPolyPolylineDrawTheSegmentsTheyName) {
    MemoryDC m(10, 10);
    ScopedPen pen(m.dc(), PS_SOLID, 1, RGB(0, 0, 255));
    const POINT corner[] = {{0, 0}, {5, 0}, {5, 5}};
    ASSERT_TRUE(Polyline(m.dc(), corner, 3));
    // (5, 0) is drawn as the start of the second segment; (5, 5) ends the last one and stays dark.
    EXPECT_EQ(m.lit(), join(row(0, 0, 4), column(5, 0, 4)));

    MemoryDC n(10, 10);
    ScopedPen pen2(n.dc(), PS_SOLID, 1, RGB(0, 0, 255));
    const POINT points[] = {{1, 2}, {4, 2}, {7, 8}, {7, 3}, {7, 6}};
    // The counts divide the points in order, first two and then three. In the second polyline the
    // way down lights y 8 to 4 and the way back y 3 to 5, together 3 to 8.
    const DWORD counts[] = {2, 3};
    ASSERT_TRUE(PolyPolyline(n.dc(), points, counts, 2));
    // The first polyline ends at (4, 2); the second runs down from (7, 8)
    // to (7, 3), then back to (7, 6); no segment joins the two polylines.
    EXPECT_EQ(n.lit(), join(row(2, 1, 3), column(7, 3, 8)));
}

TEST(GdiLines, PolylinesOfFewerThanTwoPointsAreRefused) {
    MemoryDC m(4, 4);
    const POINT points[] = {{0, 0}, {3, 3}, {1, 1}};
    // The second count is too small, which fails the whole call although the first polyline is
    // valid.
    const DWORD counts[] = {2, 1};
    EXPECT_FALSE(Polyline(m.dc(), points, 1));
    EXPECT_FALSE(PolyPolyline(m.dc(), points, counts, 2));
    EXPECT_TRUE(m.lit().empty());
}

TEST(GdiLines, DrawingOffTheSurfaceIsClipped) {
    MemoryDC m(10, 10);
    ScopedPen pen(m.dc(), PS_SOLID, 1, RGB(255, 255, 255));
    MoveToEx(m.dc(), -100, -100, nullptr);
    LineTo(m.dc(), 200, 200);
    Pixels diagonal;
    for (int i = 0; i < 10; ++i)
        diagonal.insert({i, i});
    EXPECT_EQ(m.lit(), diagonal);

    MemoryDC n(10, 10);
    ScopedPen pen2(n.dc(), PS_SOLID, 5, RGB(255, 255, 255));
    // Lines that lie wholly outside, and lines across the whole coordinate
    // range, touch nothing outside the surface.
    const POINT outside[] = {{-50, -3}, {60, -3}, {12, 40}, {12, -40}};
    // A pen of width 5 reaches 2 pixels to each side, so y -3 covers up to -1 and x 12 down to 10,
    // both just off the 10 x 10 surface.
    Polyline(n.dc(), outside, 4);
    EXPECT_TRUE(n.lit().empty());
    // From INT_MIN to INT_MAX is a distance of 4294967295, more than an int holds, so the line
    // code needs wider arithmetic for its differences.
    MoveToEx(n.dc(), INT_MIN, 5, nullptr);
    LineTo(n.dc(), INT_MAX, 5);
    MoveToEx(n.dc(), INT_MIN, INT_MIN, nullptr);
    LineTo(n.dc(), INT_MAX, INT_MAX);
    EXPECT_EQ(GetPixel(n.dc(), 0, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(n.dc(), 9, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(n.dc(), 10, 5), CLR_INVALID);
}

TEST(GdiLines, DashedPensFollowTheirPatterns) {
    struct Case {
        int style;
        const char* pattern; // '#' pen, '.' gap, over the first 24 pixels
    };
    // Each pattern fills 24 pixels: a dash is 18 on and 6 off, a dot 3 and 3 four times over,
    // dash-dot 9, 6, 3, 6.
    const Case cases[] = {
        {PS_DASH, "##################......"},
        {PS_DOT, "###...###...###...###..."},
        {PS_DASHDOT, "#########......###......"},
        {PS_DASHDOTDOT, "#########...###...###..."},
    };
    for (const Case& c : cases) {
        MemoryDC m(30, 1);
        ScopedPen pen(m.dc(), c.style, 1, RGB(255, 0, 0));
        // The background mode is left at its default, opaque, so gaps are painted blue; black
        // there would mean they were skipped.
        SetBkColor(m.dc(), RGB(0, 0, 255));
        MoveToEx(m.dc(), 0, 0, nullptr);
        LineTo(m.dc(), 30, 0);
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(GetPixel(m.dc(), x, 0), c.pattern[x] == '#' ? RGB(255, 0, 0) : RGB(0, 0, 255))
                << "style " << c.style << " x " << x;
        // Transparent background leaves the gaps alone.
        MemoryDC t(30, 1);
        ScopedPen pen2(t.dc(), c.style, 1, RGB(255, 0, 0));
        SetBkMode(t.dc(), TRANSPARENT);
        MoveToEx(t.dc(), 0, 0, nullptr);
        LineTo(t.dc(), 24, 0);
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(GetPixel(t.dc(), x, 0), c.pattern[x] == '#' ? RGB(255, 0, 0) : RGB(0, 0, 0));
    }
}

TEST(GdiLines, DashPatternRunsOnAcrossLineToUntilTheNextMove) {
    MemoryDC m(10, 2);
    ScopedPen pen(m.dc(), PS_DOT, 1, RGB(255, 0, 0));
    SetBkMode(m.dc(), TRANSPARENT);
    MoveToEx(m.dc(), 0, 0, nullptr);
    LineTo(m.dc(), 2, 0);
    LineTo(m.dc(), 8, 0); // continues at pattern position 2
    // With 3 on and 3 off, positions 2, 6 and 7 are pen and 3 to 5 are gap. A pattern that began
    // afresh at x 2 would light 2, 3 and 4 instead.
    EXPECT_EQ(m.lit(), Pixels({{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}}));
}

TEST(GdiLines, WidePenIsSolidAndRoundEnded) {
    MemoryDC m(12, 7);
    // The dash style holds only for a pen one pixel wide; at width 3 the line must come out
    // without gaps.
    ScopedPen pen(m.dc(), PS_DASH, 3, RGB(255, 255, 0));
    MoveToEx(m.dc(), 2, 3, nullptr);
    LineTo(m.dc(), 9, 3);
    // Three rows from x 1 to 10: the pen's tip is drawn at both ends.
    EXPECT_EQ(m.lit(), join(join(row(2, 1, 10), row(3, 1, 10)), row(4, 1, 10)));
}

TEST(GdiLines, NullPenDrawsNothing) {
    MemoryDC m(5, 5);
    // A stock object is not owned by the test, so nothing is deleted afterwards.
    SelectObject(m.dc(), GetStockObject(NULL_PEN));
    MoveToEx(m.dc(), 0, 0, nullptr);
    LineTo(m.dc(), 4, 4);
    EXPECT_TRUE(m.lit().empty());
}

TEST(GdiLines, RectangleIsOutlinedWithThePenAndFilledWithTheBrush) {
    MemoryDC m(8, 8);
    ScopedPen pen(m.dc(), PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(m.dc(), brush);
    // The right and bottom edges are exclusive: 1, 2, 6, 6 covers x 1 to 5 and y 2 to 5, which
    // leaves x 2 to 4 and y 3 to 4 for the brush.
    ASSERT_TRUE(Rectangle(m.dc(), 1, 2, 6, 6));
    const Pixels border =
        join(join(row(2, 1, 5), row(5, 1, 5)), join(column(1, 2, 5), column(5, 2, 5)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            COLORREF expected = RGB(0, 0, 0);
            if (border.count({x, y}))
                expected = RGB(255, 0, 0);
            else if (x > 1 && x < 5 && y > 2 && y < 5)
                expected = RGB(0, 0, 255);
            EXPECT_EQ(GetPixel(m.dc(), x, y), expected) << x << "," << y;
        }
    // A hollow brush leaves the inside alone.
    MemoryDC n(8, 8);
    ScopedPen pen2(n.dc(), PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(n.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(n.dc(), 1, 2, 6, 6);
    EXPECT_EQ(n.lit(), border);
    // The brush has to be out of the DC before DeleteObject, whose success is checked next.
    SelectObject(m.dc(), oldBrush);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiLines, SetPixelAndGetPixelOutsideTheSurface) {
    MemoryDC m(3, 3);
    EXPECT_EQ(SetPixel(m.dc(), 2, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(m.dc(), 2, 1), RGB(10, 20, 30));
    QLOWIN_SURFACE s{};
    ASSERT_TRUE(qlowinGetDCSurface(m.dc(), &s));
    // The stride is in bytes, so dividing by 4 gives pixels per row. The stored word has red in
    // bits 16 to 23, while a COLORREF has it in the lowest byte: RGB(10, 20, 30) is 0x001E140A.
    EXPECT_EQ(s.pixels[1 * (s.stride / 4) + 2], 0x000A141Eu); // red, green, blue from the top
    // x 3 is the first column past a width of 3, so this checks the exact edge.
    EXPECT_EQ(SetPixel(m.dc(), 3, 0, RGB(1, 1, 1)), CLR_INVALID);
    EXPECT_EQ(GetPixel(m.dc(), -1, 0), CLR_INVALID);
}
