/*
 * Tests where the library puts the guide window and how the guide follows its host when that is
 * minimised, restored, activated or destroyed. One fixture attaches a window of this process as
 * the guide, so exact rectangles can be checked right after each call; the other runs the real
 * viewer and covers the same links across two processes. Most checks compare the window itself
 * with the rectangle and flags in the shared record. The record lasts through a test, so later
 * steps often build on what earlier ones stored.
 */
#include <string>

#include "guide_fixture.h"

namespace {

class GuidePlace : public GuideHost {
  protected:
    // The order matters: the viewer program is replaced before the start would run it, and the
    // fake guide needs the record that korvortCreate makes.
    void SetUp() override {
        GuideHost::SetUp();
        useProgramThatDoesNothing();
        ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
        attachFakeGuide({5, 5, 105, 55});
    }
    RECT guideRect() const {
        RECT r{};
        GetWindowRect(fakeGuide, &r);
        return r;
    }
    RECT recordRect() const {
        // Fields are read as unsigned; the casts turn 0xFFFFFFFF back into -1 for places left of
        // or above the screen.
        return RECT{static_cast<LONG>(record(GUIDE_SHARED_LEFT)),
                    static_cast<LONG>(record(GUIDE_SHARED_TOP)),
                    static_cast<LONG>(record(GUIDE_SHARED_RIGHT)),
                    static_cast<LONG>(record(GUIDE_SHARED_BOTTOM))};
    }
};

void expectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST_F(GuidePlace, PlacementsAgainstTheHostAndTheScreen) {
    // Host (100, 100) - (740, 580): 640 x 480, inset trunc(0.025 * 640) = 16.
    struct Case {
        DWORD flags;
        LONG left, top;
    };
    // Without a side flag an axis is centred: left 420 - 100 = 320, top 340 - 50 = 290. The inset
    // comes from the width on both axes, so the top is 100 + 16, not 100 + 12. On the screen
    // trunc(0.025 * 1024) = 25 serves both as well.
    const Case cases[] = {
        {0, 100 + 320 - 100, 100 + 240 - 50},
        {GUIDE_SIZE_LEFT, 116, 290},
        {GUIDE_SIZE_RIGHT, 740 - 16 - 200, 290},
        {GUIDE_SIZE_TOP, 320, 116},
        {GUIDE_SIZE_BOTTOM, 320, 580 - 16 - 100},
        {GUIDE_SIZE_LEFT | GUIDE_SIZE_BOTTOM, 116, 464},
        // The screen, 1024 x 768: inset 25 in both directions.
        {GUIDE_SIZE_SCREEN, 512 - 100, 384 - 50},
        {GUIDE_SIZE_SCREEN | GUIDE_SIZE_RIGHT | GUIDE_SIZE_TOP, 1024 - 25 - 200, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The 7 is a position code of the caller's choosing; it is stored in the record and read
        // back below.
        ASSERT_EQ(korvortSize(host, 7, c.flags | GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 200, 100),
                  KORVORT_OK);
        expectRect(guideRect(), c.left, c.top, c.left + 200, c.top + 100);
        expectRect(recordRect(), c.left, c.top, c.left + 200, c.top + 100);
        EXPECT_TRUE(IsWindowVisible(fakeGuide));
        EXPECT_EQ(record(GUIDE_SHARED_VISIBLE), 1u);
        EXPECT_EQ(record(GUIDE_SHARED_POSITION), 7u);
        EXPECT_TRUE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    // An odd width halves toward zero.
    ASSERT_EQ(korvortSize(host, 7, GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 201, 101), KORVORT_OK);
    // 201 / 2 gives 100 and 101 / 2 gives 50, so the corner is still (320, 290) and the extra
    // pixel falls on the right and bottom.
    expectRect(guideRect(), 420 - 100, 340 - 50, 320 + 201, 290 + 101);
}

TEST_F(GuidePlace, KeepSizeShowsTheGuideAtItsPlace) {
    ASSERT_EQ(korvortSize(host, 3, GUIDE_SIZE_PLACE | GUIDE_SIZE_LEFT | GUIDE_SIZE_TOP, 200, 100),
              KORVORT_OK);
    // Hidden: moved off screen with its size, the record keeps its place.
    EXPECT_FALSE(IsWindowVisible(fakeGuide));
    EXPECT_EQ(record(GUIDE_SHARED_VISIBLE), 0u);
    // The corner is the screen's size, 1024 x 768, so no part of the guide can show.
    expectRect(guideRect(), 1024, 768, 1224, 868);
    expectRect(recordRect(), 116, 116, 316, 216);
    // The 0 x 0 passed here is not used: the size and place come from the record.
    ASSERT_EQ(korvortSize(host, -1, GUIDE_SIZE_KEEP_SIZE | GUIDE_SIZE_SHOW, 0, 0), KORVORT_OK);
    EXPECT_TRUE(IsWindowVisible(fakeGuide));
    expectRect(guideRect(), 116, 116, 316, 216);
    // A position of -1 left the code stored by the first call alone.
    EXPECT_EQ(record(GUIDE_SHARED_POSITION), 3u);
    // Moved by the user while visible: that is its place now.
    MoveWindow(fakeGuide, 10, 20, 200, 100, TRUE);
    ASSERT_EQ(korvortSize(host, -1, 0x801, 0, 0), KORVORT_OK);
    // Had the record's place won, the guide would be back at (116, 116).
    expectRect(guideRect(), 10, 20, 210, 120);
    // A new size without placement keeps the corner.
    ASSERT_EQ(korvortSize(host, -1, GUIDE_SIZE_SHOW, 50, 60), KORVORT_OK);
    // The corner (10, 20) plus 50 and 60.
    expectRect(guideRect(), 10, 20, 60, 80);
}

// The other side may write any rectangle into the record: sizes taken from
// it and from the host are held to the 32-bit range instead of overflowing
// (the sanitizer build reports an overflow), found by fuzzing.
TEST_F(GuidePlace, ExtremeRectanglesInTheRecordAreHeld) {
    struct Case {
        const char* what;
        DWORD flags;
        LONG width, height;
    } const cases[] = {
        {"kept size", GUIDE_SIZE_KEEP_SIZE | GUIDE_SIZE_SHOW, 0, 0},
        {"new size at the stored corner", GUIDE_SIZE_SHOW, 0x7FFFFFFF, 0x7FFFFFFF},
        {"placed", GUIDE_SIZE_PLACE | GUIDE_SIZE_RIGHT | GUIDE_SIZE_BOTTOM, 0x7FFFFFFF, 5},
    };
    for (const Case& c : cases) {
        // Written again for each case, as a call may store a new rectangle. Right minus left is
        // 4294967295 here and bottom minus top is -4294967264; neither fits a 32-bit LONG.
        writeRecord(GUIDE_SHARED_LEFT, 0x80000000u);
        writeRecord(GUIDE_SHARED_TOP, 0x7FFFFFF0u);
        writeRecord(GUIDE_SHARED_RIGHT, 0x7FFFFFFFu);
        writeRecord(GUIDE_SHARED_BOTTOM, 0x80000010u);
        EXPECT_EQ(korvortSize(host, 1, c.flags, c.width, c.height), KORVORT_OK) << c.what;
    }
}

TEST_F(GuidePlace, PlacesAgainWhenThePositionCodeChanges) {
    ASSERT_EQ(korvortSize(host, 1, GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 200, 100), KORVORT_OK);
    // Moved away from its centred place, so staying put and being placed again give different
    // rectangles.
    MoveWindow(fakeGuide, 0, 0, 200, 100, TRUE);
    const DWORD flags = GUIDE_SIZE_PLACE_IF_MOVED | GUIDE_SIZE_SHOW | GUIDE_SIZE_LEFT;
    ASSERT_EQ(korvortSize(host, 1, flags, 200, 100), KORVORT_OK);
    expectRect(guideRect(), 0, 0, 200, 100); // same code: stays
    ASSERT_EQ(korvortSize(host, 2, flags, 200, 100), KORVORT_OK);
    // The code went from 1 to 2, so the guide is placed: left at the inset, 100 + 16, and centred
    // from top to bottom, 340 - 50.
    expectRect(guideRect(), 116, 290, 316, 390);
}

TEST_F(GuidePlace, SizingIsAnnouncedAndCanBeVetoed) {
    ASSERT_EQ(korvortSize(host, 1, GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 200, 100), KORVORT_OK);
    ASSERT_EQ(heardCount(WM_GUIDE_SIZING), 1);
    EXPECT_EQ(lastHeard(WM_GUIDE_SIZING)->wParam, static_cast<WPARAM>(fakeGuide));
    EXPECT_EQ(lastHeard(WM_GUIDE_SIZING)->lParam, static_cast<LPARAM>(kUser));
    const RECT before = guideRect();
    // Any message named here gets this reply from the host window; for sizing, nonzero means no.
    replies()[WM_GUIDE_SIZING] = 1;
    // A veto is not an error: the call still returns OK, but neither the window nor the stored
    // code changes.
    EXPECT_EQ(korvortSize(host, 2, GUIDE_SIZE_PLACE | GUIDE_SIZE_LEFT, 50, 50), KORVORT_OK);
    expectRect(guideRect(), before.left, before.top, before.right, before.bottom);
    EXPECT_TRUE(IsWindowVisible(fakeGuide));
    EXPECT_EQ(record(GUIDE_SHARED_POSITION), 1u);
    // Silent: no announcement.
    writeRecord(GUIDE_SHARED_CREATE_FLAGS, GUIDE_CREATE_SILENT);
    heard().clear();
    EXPECT_EQ(korvortSize(host, 2, GUIDE_SIZE_PLACE | GUIDE_SIZE_LEFT, 50, 50), KORVORT_OK);
    EXPECT_EQ(heardCount(WM_GUIDE_SIZING), 0);
    // The veto is still in the reply table. The new width shows that a silent guide does not ask
    // the host at all.
    EXPECT_EQ(guideRect().right - guideRect().left, 50);
}

TEST_F(GuidePlace, RefusesWithoutWindows) {
    EXPECT_EQ(korvortSize(0, 1, GUIDE_SIZE_SHOW, 10, 10), KORVORT_FAILED);
    // From here on the host is valid and only the guide is missing, the other half of the check.
    DestroyWindow(fakeGuide);
    EXPECT_EQ(korvortSize(host, 1, GUIDE_SIZE_SHOW, 10, 10), KORVORT_FAILED);
    EXPECT_EQ(korvortSizeToInches(0, 1, GUIDE_SIZE_SHOW, 10, 10), KORVORT_FAILED);
}

TEST_F(GuidePlace, HostMinimiseAndRestoreCarryTheGuide) {
    ASSERT_EQ(korvortSize(host, 1, GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 200, 100), KORVORT_OK);
    ShowWindow(host, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(host));
    EXPECT_TRUE(IsIconic(fakeGuide));
    // This mark tells a guide minimised along with its host from one the user minimised; the
    // restore below clears it.
    EXPECT_EQ(record(GUIDE_SHARED_MINIMISED_BY_HOST), 1u);
    EXPECT_EQ(GetWindow(fakeGuide, GW_HWNDNEXT), 0u); // at the bottom
    ShowWindow(host, SW_RESTORE);
    EXPECT_FALSE(IsIconic(fakeGuide));
    EXPECT_EQ(record(GUIDE_SHARED_MINIMISED_BY_HOST), 0u);
    EXPECT_TRUE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // A guide the user minimised stays minimised.
    ShowWindow(fakeGuide, SW_MINIMIZE);
    ShowWindow(host, SW_MINIMIZE);
    // The guide was already minimised, so the mark stays 0 and the host's restore leaves the guide
    // alone.
    EXPECT_EQ(record(GUIDE_SHARED_MINIMISED_BY_HOST), 0u);
    ShowWindow(host, SW_SHOWNORMAL);
    EXPECT_TRUE(IsIconic(fakeGuide));
}

TEST_F(GuidePlace, TrapWindowKeepsTheGuideAboveOrBehindTheHost) {
    ASSERT_EQ(korvortSize(host, 1, GUIDE_SIZE_PLACE | GUIDE_SIZE_SHOW, 200, 100), KORVORT_OK);
    const HWND trap = record(GUIDE_SHARED_HOST_TRAP);
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Topmost is taken off first, so finding it afterwards shows that the trap put it back.
    SetWindowPos(fakeGuide, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    // Sent straight to the trap in place of a real switch between applications. The last argument
    // is the other application's thread, here a number that matches neither side.
    SendMessageA(trap, WM_ACTIVATEAPP, TRUE, 4242);
    EXPECT_TRUE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SendMessageA(trap, WM_ACTIVATEAPP, FALSE, 4242);
    EXPECT_FALSE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Behind means directly below the host, not at the bottom of all windows.
    EXPECT_EQ(GetWindow(host, GW_HWNDNEXT), fakeGuide);
    // A minimised host leaves the guide where it is on activation.
    ShowWindow(host, SW_SHOWMINNOACTIVE);
    ShowWindow(fakeGuide, SW_RESTORE);
    // Both windows are set up by hand: the host is minimised, the guide restored and not topmost,
    // so a trap that acted would show.
    SetWindowPos(fakeGuide, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SendMessageA(trap, WM_ACTIVATEAPP, TRUE, 4242);
    EXPECT_FALSE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Switches from or to the guide's own thread are ignored.
    writeRecord(GUIDE_SHARED_GUIDE_THREAD, 4242);
    // The host is restored first, or its minimised state alone would explain why nothing changes.
    ShowWindow(host, SW_RESTORE);
    SetWindowPos(fakeGuide, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SendMessageA(trap, WM_ACTIVATEAPP, TRUE, 4242);
    EXPECT_FALSE(GetWindowLongA(fakeGuide, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The real viewer: sizes in hundredths of an inch at 96 pixels per inch.
using GuideViewerPlace = GuideHost;

TEST_F(GuideViewerPlace, SizeToInchesAttachesSizesAndShows) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(guide, &r));
    // 300 x 200 hundredths: 288 + 2 borders wide, 192 + caption + 2 borders high.
    const LONG w = 288 + 2 * GetSystemMetrics(SM_CXBORDER);
    const LONG h = 192 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYBORDER);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    // The outer size, borders and caption included, is what gets centred on the host's middle
    // (420, 340).
    EXPECT_EQ(r.left, 100 + 320 - w / 2);
    EXPECT_EQ(r.top, 100 + 240 - h / 2);
    EXPECT_TRUE(IsWindowVisible(guide));
    // The viewer's window ends up with a plain border: the user can neither drag its edges nor
    // maximise it.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(guide, GWL_STYLE));
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_BORDER);
    EXPECT_TRUE(GetWindowLongA(guide, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(host, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(GuideViewerPlace, HostMinimiseAndRestoreCarryTheViewersGuide) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    // The guide belongs to another process here, yet its state is checked at once, with no wait.
    ShowWindow(host, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(guide));
    ShowWindow(host, SW_RESTORE);
    EXPECT_FALSE(IsIconic(guide));
    EXPECT_FALSE(IsIconic(host));
    // Restoring the guide on its side restores a minimised host.
    ShowWindow(host, SW_MINIMIZE);
    ShowWindow(guide, SW_RESTORE);
    EXPECT_FALSE(IsIconic(host));
}

TEST_F(GuideViewerPlace, AHostDestroyedClosesTheGuideSilently) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    heard().clear();
    DestroyWindow(host);
    // waitFor keeps this process's messages moving meanwhile. Both signs are needed, as the window
    // can be gone before the viewer logs its end.
    ASSERT_TRUE(waitFor([&] { return !IsWindow(guide) && logHas("exit"); })) << viewerLog();
    EXPECT_EQ(viewerLog().find("dialog"), std::string::npos);
    DWORD value = 0;
    // A silent close asks nothing and so stores no choice: the registry value is absent, and
    // "none" is iniValue's answer for a missing entry.
    EXPECT_FALSE(registryValue(HKEY_CURRENT_USER, &value));
    EXPECT_EQ(iniValue("", "Orientar"), "none");
    // Also 0 when the record itself is gone, so either outcome passes.
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 0u);
    int traps = 0;
    trapWindows(&traps);
    EXPECT_EQ(traps, 0);
}

} // namespace

namespace {

TEST_F(GuidePlace, AHostArgumentThatIsNoWindowFails) {
    // Nonzero, unlike the null host tested earlier, so a plain null check would let it through.
    // The guide is still attached, leaving the host as the reason for the failure.
    EXPECT_EQ(korvortSize(0x40000000u | 0x3FFu, 1, GUIDE_SIZE_SHOW, 10, 10), KORVORT_FAILED);
    EXPECT_EQ(heardCount(WM_GUIDE_SIZING), 0);
}

} // namespace

namespace {

TEST_F(GuideViewerPlace, InchesFollowTheScreensLogicalPixels) {
    // The help file is written by hand because startRealGuide would put its own sizing macro ahead
    // of LogPixels, and the guide would first be sized at the old scale.
    writeHelp({"LogPixels 120", "SizeToInches 0 0x3 300 200"});
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    ASSERT_TRUE(waitFor([&] { return logHas("SizeToInches 0"); })) << viewerLog();
    RECT r{};
    ASSERT_TRUE(GetWindowRect(record(GUIDE_SHARED_GUIDE_WINDOW), &r));
    // 300 hundredths of an inch at 120 pixels per inch are 360 pixels, and 200 are 240; borders
    // and caption are added unscaled.
    EXPECT_EQ(r.right - r.left, 360 + 2 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(r.bottom - r.top,
              240 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYBORDER));
}

} // namespace
