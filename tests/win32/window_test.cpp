/*
 * Checks windows, messages, hooks, dialogs and module resources without a user at the screen. The
 * window procedure and the hooks append what they receive to file-level logs, which the tests
 * clear just before the step they check. The fixture registers one window class for each test and
 * destroys the windows left over. Dialogs run to their end inside the call that opens them, so a
 * responder set beforehand plays the user and the return value shows what it did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

struct Seen {
    std::vector<UINT> messages;
};
// At file level because a window procedure is a plain function with no fixture to reach. SetUp
// empties it for each test.
Seen g_seen;

// Logs before handling, so messages sent from within DefWindowProcA come after the one that caused
// them. WM_USER + 1 returns the sum of its arguments, which lets a test see a result come back.
LRESULT recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.messages.push_back(message);
    if (message == WM_USER + 1) return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = Seen{};
        WNDCLASSA cls{};
        cls.lpfnWndProc = recordingProc;
        cls.lpszClassName = "WindowTestClass";
        RegisterClassA(&cls);
    }
    // A test may have closed a window already, and destroying a parent takes its children along,
    // hence the IsWindow check. Windows go before the class, since a class in use cannot be
    // unregistered.
    void TearDown() override {
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        UnregisterClassA("WindowTestClass", 0);
    }
    // r holds edges, while CreateWindowExA wants a size: the default becomes 100 by 200 at (10,
    // 20). Each handle is kept for TearDown.
    HWND make(DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0, HWND parent = 0,
              RECT r = {10, 20, 110, 220}) {
        const HWND h = CreateWindowExA(exStyle, "WindowTestClass", "test", style, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, parent, 0, 0, nullptr);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

TEST_F(Windows, CreateGivesRectangleStyleAndParent) {
    const HWND top = make();
    ASSERT_NE(top, 0u);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_FALSE(IsWindowVisible(top));
    const HWND child = make(WS_CHILD | WS_VISIBLE, 0, top, {5, 5, 15, 25});
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    ASSERT_TRUE(GetWindowRect(child, &r));
    // The parent starts at (10, 20) and the child at (5, 5) within it, so on the screen the child
    // is at (15, 25).
    EXPECT_EQ(r.left, 15); // relative to the parent
    EXPECT_EQ(r.top, 25);
    // The style bit belongs to the child alone, while IsWindowVisible also asks for visible
    // parents.
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(child)); // the parent is hidden
    char cls[32];
    GetClassNameA(top, cls, sizeof cls);
    EXPECT_STREQ(cls, "WindowTestClass");
}

TEST_F(Windows, TextsOfAHundredCharactersAreKeptWhole) {
    const HWND top = make();
    const std::string note(100, 'n');
    ASSERT_TRUE(SetWindowTextA(top, note.c_str()));
    char text[160] = {};
    EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 100);
    EXPECT_EQ(std::string(text), note);
    // A longer text is cut at the record's end, never past it.
    ASSERT_TRUE(SetWindowTextA(top, std::string(150, 'x').c_str()));
    // The buffer has room for 159 characters, so the cut to 103 was made when the text was stored.
    // Setting the long text still reports success.
    EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 103);
    EXPECT_EQ(std::string(text), std::string(103, 'x'));
}

TEST_F(Windows, UnknownClassAndDuplicateClassFail) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    WNDCLASSA cls{};
    cls.lpfnWndProc = recordingProc;
    // Differs from the fixture's class in case alone, which counts as the same name.
    cls.lpszClassName = "windowtestclass";
    EXPECT_EQ(RegisterClassA(&cls), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(Windows, SendIsSynchronousAndPostWaitsForTheQueue) {
    const HWND h = make();
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 2, 3), 5);
    // Drops the messages from creating the window and the send above, so the empty check below
    // speaks for the post alone.
    g_seen.messages.clear();
    EXPECT_TRUE(PostMessageA(h, WM_USER + 2, 0, 0));
    EXPECT_TRUE(g_seen.messages.empty());
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    // PeekMessageA just takes the message off the queue; the window procedure sees it on dispatch.
    DispatchMessageA(&m);
    EXPECT_EQ(g_seen.messages, std::vector<UINT>{WM_USER + 2});
    EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(0x40000000u | 0x3FFu, WM_USER, 0, 0));
}

TEST_F(Windows, CloseDestroysWithDestroyMessages) {
    const HWND h = make();
    const HWND child = make(WS_CHILD, 0, h);
    g_seen.messages.clear();
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(child));
    // DefWindowProcA answers WM_CLOSE by destroying the window and its child. The log holds no
    // handles, so this checks that both WM_DESTROY come before both WM_NCDESTROY, not which window
    // got which.
    const std::vector<UINT> expected{WM_CLOSE, WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY};
    EXPECT_EQ(g_seen.messages, expected);
}

TEST_F(Windows, ZOrderKeepsTheTopmostBandAbove) {
    const HWND a = make(), b = make(), c = make();
    // Newest on top: c, b, a.
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    // SWP_NOMOVE and SWP_NOSIZE make the zeros count for nothing, so just the order changes, here
    // to a, c, b.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c); // the top of the ordinary band is below a
    // The second argument is the window to go behind, so the order becomes a, b, c.
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Leaving the topmost band kept a above b and c; now it goes below them: b, c, a.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), 0u);
}

TEST_F(Windows, MoveAndShowStates) {
    const HWND h = make();
    // Takes a size, not edges: 1 + 30 gives right 31 and 2 + 40 gives bottom 42.
    MoveWindow(h, 1, 2, 30, 40, TRUE);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 31);
    EXPECT_EQ(r.bottom, 42);
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetForegroundWindow(), h);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsIconic(h));
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(h));
}

// CBT hooks, newest first, chained with CallNextHookEx.
struct HookLog {
    std::vector<std::string> calls;
    // Each hook passes its own handle to CallNextHookEx, so the handles must be where the hook
    // functions can reach them.
    HHOOK first = 0, second = 0;
    bool vetoMinimise = false;
};
HookLog g_hookLog;

LRESULT firstHook(int code, WPARAM wParam, LPARAM lParam) {
    g_hookLog.calls.push_back("first " + std::to_string(code) + " " + std::to_string(lParam));
    return CallNextHookEx(g_hookLog.first, code, wParam, lParam);
}
// Installed last, so it is called first. Returning 1 without passing the call on vetoes the action
// and keeps firstHook from seeing it. The veto matches SW_MINIMIZE alone; SW_SHOWMINNOACTIVE would
// pass.
LRESULT secondHook(int code, WPARAM wParam, LPARAM lParam) {
    g_hookLog.calls.push_back("second " + std::to_string(code));
    if (code == HCBT_MINMAX && g_hookLog.vetoMinimise && lParam == SW_MINIMIZE) return 1;
    return CallNextHookEx(g_hookLog.second, code, wParam, lParam);
}

TEST_F(Windows, CbtHooksSeeShowDestroyAndSystemCommandsAndCanVeto) {
    const HWND h = make();
    // Must come before the hooks are installed, since the log also holds their handles.
    g_hookLog = HookLog{};
    g_hookLog.first = SetWindowsHookExA(WH_CBT, firstHook, 0, GetCurrentThreadId());
    g_hookLog.second = SetWindowsHookExA(WH_CBT, secondHook, 0, GetCurrentThreadId());
    ShowWindow(h, SW_SHOWMINNOACTIVE);
    ASSERT_EQ(g_hookLog.calls.size(), 2u);
    // Code 1 is HCBT_MINMAX, and the 7 in the next entry is the show command SW_SHOWMINNOACTIVE.
    EXPECT_EQ(g_hookLog.calls[0], "second 1");
    EXPECT_EQ(g_hookLog.calls[1], "first 1 7");
    g_hookLog.vetoMinimise = true;
    // The window is still minimised from the first step. Without restoring it, the check below
    // could not show that the veto worked.
    ShowWindow(h, SW_RESTORE);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_FALSE(IsIconic(h));
    g_hookLog.calls.clear();
    SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(h));
    // SC_CLOSE passes the hooks as a system command, HCBT_SYSCOMMAND (8), and the close it leads
    // to passes them again as HCBT_DESTROYWND (4). Both go from the newest hook to the older one.
    const std::vector<std::string> expected{"second 8", "first 8 0", "second 4", "first 4 0"};
    EXPECT_EQ(g_hookLog.calls, expected);
    // Hooks outlast the window, so they are removed here or later tests would run through them.
    // Removing the same one twice fails.
    EXPECT_TRUE(UnhookWindowsHookEx(g_hookLog.first));
    EXPECT_TRUE(UnhookWindowsHookEx(g_hookLog.second));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hookLog.second));
}

// A nonzero result swallows the key. Negative codes have to be passed on without being acted on.
LRESULT swallowF1(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == VK_F1) return 1;
    return CallNextHookEx(0, code, wParam, lParam);
}

TEST_F(Windows, KeyboardHookSwallowsKeys) {
    const HWND h = make();
    const HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, swallowF1, 0, 0);
    EXPECT_FALSE(qlowinTypeKey(h, VK_F1));
    EXPECT_TRUE(qlowinTypeKey(h, 'A'));
    MSG m{};
    // The first message waiting is the one for 'A', so the swallowed F1 queued nothing.
    ASSERT_TRUE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
    UnhookWindowsHookEx(hook);
    // Empties the queue of whatever typing 'A' left behind.
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    // With the hook gone the same key gets through, so it was the hook that stopped it.
    EXPECT_TRUE(qlowinTypeKey(h, VK_F1));
}

// Modal dialogs from a template, answered by a responder.
const QlowinDialogItem kItems[] = {
    {"BUTTON", 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 0, 50, 10, "one", 0},
    {"BUTTON", 11, BS_AUTORADIOBUTTON | WS_TABSTOP, 0, 12, 50, 10, "two", 0},
    {"BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 30, 40, 14, "OK", 0},
    {"BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 50, 30, 40, 14, "Cancel", 0},
};
// The 4 before kItems is the number of its entries and has to change with them.
const QlowinDialogTemplate kDialog = {DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | WS_POPUP,
                                      0,
                                      0,
                                      0,
                                      100,
                                      50,
                                      "Choose",
                                      "MS Sans Serif",
                                      8,
                                      4,
                                      kItems};

// Packs the outcome into one number: 100 for OK or 200 for Cancel, plus 1 if button 11 is checked.
// OK with 11 checked gives 101. The value passed when opening the dialog is the id of the radio
// button to check first.
INT_PTR testDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dlg, 10, 11, static_cast<int>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, (LOWORD(wParam) == IDOK ? 100 : 200) +
                               static_cast<INT_PTR>(IsDlgButtonChecked(dlg, 11)));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// clicks and sysClose tell the responder what to do; title and initialOne bring back what it
// found.
struct Script {
    std::vector<int> clicks;
    bool sysClose = false;
    std::string title;
    UINT initialOne = 0;
};
void scripted(HWND dlg, void* context) {
    auto* s = static_cast<Script*>(context);
    char t[32];
    GetWindowTextA(dlg, t, sizeof t);
    s->title = t;
    // Read before the clicks, which may move the check mark, so it shows the preset from
    // WM_INITDIALOG.
    s->initialOne = IsDlgButtonChecked(dlg, 10);
    for (int id : s->clicks)
        qlowinClickDlgButton(dlg, id);
    // Posted, not sent, so the close is handled from the queue and not inside this call.
    if (s->sysClose) PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST_F(Windows, DialogResultsFollowTheScript) {
    const HWND owner = make();
    struct Case {
        std::vector<int> clicks;
        bool sysClose;
        LPARAM preset;
        INT_PTR result;
    };
    // The second case starts with 10 checked, clicks 11 and then OK: 100 + 1. The last clicks
    // nothing, and closing from the system menu counts as Cancel with 11 still checked: 200 + 1.
    const Case cases[] = {
        {{IDOK}, false, 10, 100},
        {{11, IDOK}, false, 10, 101},
        {{10, IDCANCEL}, false, 11, 200},
        {{}, true, 11, 201},
    };
    for (const Case& c : cases) {
        Script s;
        s.clicks = c.clicks;
        s.sysClose = c.sysClose;
        // The responder writes through the pointer to s, so it is set anew for each case and
        // cleared after the loop, when s no longer exists.
        qlowinSetDialogResponder(scripted, &s);
        EXPECT_EQ(DialogBoxIndirectParamA(0, &kDialog, owner, testDlgProc, c.preset), c.result);
        EXPECT_EQ(s.title, "Choose");
        EXPECT_EQ(s.initialOne, c.preset == 10 ? 1u : 0u);
    }
    qlowinSetDialogResponder(nullptr, nullptr);
    // Headless without a responder: Escape.
    EXPECT_EQ(DialogBoxIndirectParamA(0, &kDialog, owner, testDlgProc, 10), 200);
    // A template that cannot be found gives -1, which no answer from testDlgProc can be.
    EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(999), owner, testDlgProc, 0), -1);
}

TEST_F(Windows, ResourcesOfAModule) {
    // An address inside a module identifies it, so two functions of the same program give the same
    // handle.
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&testDlgProc));
    ASSERT_NE(module, 0u);
    EXPECT_EQ(module, qlowinModuleFromAddress(reinterpret_cast<const void*>(&scripted)));
    qlowinAddStringResource(module, 7, "seven");
    qlowinAddDialogResource(module, 8, &kDialog);
    const uint32_t pixels[4] = {1, 2, 3, 4};
    qlowinAddIconResource(module, 9, 2, 2, pixels);
    char buf[4];
    // Four bytes hold three characters and the terminator, so "seven" is cut and the count is of
    // what was copied.
    EXPECT_EQ(LoadStringA(module, 7, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "sev");
    int w = 0, h = 0;
    EXPECT_TRUE(qlowinIconSize(LoadIconA(module, MAKEINTRESOURCEA(9)), &w, &h));
    EXPECT_EQ(w, 2);
    qlowinSetDialogResponder(nullptr, nullptr);
    // "#8" is the text form of resource number 8. With no responder the dialog is cancelled with
    // 11 preset: 200 + 1.
    EXPECT_EQ(DialogBoxParamA(module, "#8", 0, testDlgProc, 11), 201);
    qlowinRemoveModuleResources(module);
    // A string that is no longer there gives length 0.
    EXPECT_EQ(LoadStringA(module, 7, buf, sizeof buf), 0);
}

} // namespace
