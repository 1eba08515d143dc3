// What a start that fails or is repeated leaves behind on the host's thread,
// and the library's own resources as the close dialog and the start use them.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "guide_fixture.h"

namespace {

// A CBT hook of the test's own, installed before the guide's. Hooks run
// newest first, and a guide hook without a record answers without passing
// on: while this hook still hears the host's minimise, no guide hook is left.
int g_minMaxHeard = 0;
HWND g_probed = 0;
LRESULT probeHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_MINMAX && static_cast<HWND>(wParam) == g_probed) ++g_minMaxHeard;
    return CallNextHookEx(0, code, wParam, lParam);
}

class GuideLeftBehind : public GuideHost {
  protected:
    void SetUp() override {
        GuideHost::SetUp();
        g_minMaxHeard = 0;
        g_probed = host;
        probe = SetWindowsHookExA(WH_CBT, probeHook, 0, GetCurrentThreadId());
        ASSERT_NE(probe, 0u);
    }
    void TearDown() override {
        UnhookWindowsHookEx(probe);
        GuideHost::TearDown();
    }
    // Whether a minimise and restore of the host still reach the probe.
    bool probeHearsTheHost() {
        g_minMaxHeard = 0;
        ShowWindow(host, SW_MINIMIZE);
        ShowWindow(host, SW_RESTORE);
        return g_minMaxHeard == 2;
    }
    HHOOK probe = 0;
};

TEST_F(GuideLeftBehind, FailedStartsLeaveNoHostHook) {
    ASSERT_TRUE(probeHearsTheHost());
    struct Case {
        const char* what;
        bool noViewer;
        bool noTrapClass;
    } cases[] = {
        {"the viewer cannot start", true, false},
        {"the trap window cannot be made", false, true},
    };
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&korvortCreate));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.noViewer) setenv("QLOWIN_PROGRAM_WINHLP32", (dir + "/no such viewer").c_str(), 1);
        if (c.noTrapClass) {
            ASSERT_TRUE(UnregisterClassA("korvortWMActivateAppTrap", 0));
        }
        EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
        EXPECT_FALSE(recordExists());
        EXPECT_TRUE(probeHearsTheHost());
        unsetenv("QLOWIN_PROGRAM_WINHLP32");
        if (c.noTrapClass) {
            ASSERT_EQ(korvortInit(module, 0), KORVORT_OK);
        }
    }
}

TEST_F(GuideLeftBehind, ARepeatedUnconnectedStartRemovesTheFirstHook) {
    useProgramThatDoesNothing();
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    const HHOOK first = record(GUIDE_SHARED_HOST_CBT_HOOK);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    EXPECT_NE(record(GUIDE_SHARED_HOST_CBT_HOOK), first);
    // The first hook is gone from the chain: it cannot be removed again.
    EXPECT_FALSE(UnhookWindowsHookEx(first));
    // The close takes the remaining one with it.
    GuideExitInfo e{};
    e.size = sizeof e;
    e.owner = host;
    e.flags = GUIDE_EXIT_SILENT;
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(record(GUIDE_SHARED_HOST_CBT_HOOK), 0u);
    EXPECT_TRUE(probeHearsTheHost());
}

using GuideViewerEnds = GuideHost;

TEST_F(GuideViewerEnds, AViewerThatDiesIsForgottenAndStartedAgain) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    const auto viewer = static_cast<pid_t>(record(GUIDE_SHARED_GUIDE_PROCESS));
    ASSERT_GT(viewer, 0);
    ASSERT_NE(viewer, getpid());
    EXPECT_FALSE(qlowinTypeKey(host, VK_F1));
    // The viewer this test started ends without a word to the host.
    ASSERT_EQ(kill(viewer, SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(guide); }));
    EXPECT_TRUE(qlowinTypeKey(host, VK_F1)); // its keyboard hook went with it
    std::remove(logFile.c_str());
    startRealGuide({});
    EXPECT_NE(record(GUIDE_SHARED_GUIDE_WINDOW), guide);
    int traps = 0;
    trapWindows(&traps);
    EXPECT_EQ(traps, 1);
}

TEST_F(GuideViewerEnds, TheGuideSideCloseUsesTheHostsRegistryRoot) {
    info.registryRoot = HKEY_LOCAL_MACHINE;
    setRegistrySuppress(HKEY_LOCAL_MACHINE, 1);
    startRealGuide({"Answer 24260 1", "DlgExitSimple"});
    ASSERT_TRUE(waitFor([&] { return logHas("exit") && heardCount(WM_GUIDE_CLOSED) == 1; }))
        << viewerLog();
    EXPECT_TRUE(logHas("dialog Orientar show=0")) << viewerLog(); // read from the host's root
    DWORD value = 7;
    ASSERT_TRUE(registryValue(HKEY_LOCAL_MACHINE, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(registryValue(HKEY_CURRENT_USER, &value));
}

TEST_F(GuideViewerEnds, TheGuideSidesTrapKeepsTheGuideAboveOrBehindTheHost) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    const HWND trap = record(GUIDE_SHARED_GUIDE_TRAP);
    ASSERT_TRUE(IsWindow(trap));
    DWORD viewer = 0;
    GetWindowThreadProcessId(trap, &viewer);
    EXPECT_NE(viewer, static_cast<DWORD>(getpid()));
    const UINT quiet = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const auto topmost = [](HWND w) {
        return (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    };
    // Another application becomes active: the guide goes just behind the host.
    SendMessageA(trap, WM_ACTIVATEAPP, FALSE, 4242);
    EXPECT_FALSE(topmost(guide));
    EXPECT_EQ(GetWindow(host, GW_HWNDNEXT), guide);
    // The guide's application becomes active: the guide above all, the host
    // at the top of the others.
    const HWND other = CreateWindowExA(0, "GuideTestHost", "Other", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                       50, 0, 0, 0, nullptr);
    ShowWindow(other, SW_SHOWNORMAL);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, quiet);
    const auto firstNotTopmost = [&] {
        HWND w = GetWindow(GetDesktopWindow(), GW_CHILD);
        while (w && topmost(w))
            w = GetWindow(w, GW_HWNDNEXT);
        return w;
    };
    ASSERT_EQ(firstNotTopmost(), other);
    SendMessageA(trap, WM_ACTIVATEAPP, TRUE, 4242);
    EXPECT_TRUE(topmost(guide));
    EXPECT_EQ(firstNotTopmost(), host);
    // A switch from or to the host's thread changes nothing.
    SetWindowPos(guide, HWND_NOTOPMOST, 0, 0, 0, 0, quiet);
    SendMessageA(trap, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(record(GUIDE_SHARED_HOST_THREAD)));
    EXPECT_FALSE(topmost(guide));
    DestroyWindow(other);
}

// The close dialog's controls as the library's template makes them.
struct Control {
    std::string className;
    int id;
    std::string text;
    DWORD style; // the style bits that tell the control's kind
    bool operator<(const Control& o) const {
        return std::tie(className, id, text, style) < std::tie(o.className, o.id, o.text, o.style);
    }
};
struct SeenDialog {
    std::string title;
    DWORD style = 0;
    std::set<Control> controls;
};

void readDialog(HWND dialog, void* context) {
    auto* seen = static_cast<SeenDialog*>(context);
    char text[128];
    GetWindowTextA(dialog, text, sizeof text);
    seen->title = text;
    seen->style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32];
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, text, sizeof text);
        const DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        seen->controls.insert({cls, GetDlgCtrlID(c), text, style & (0xFu | WS_GROUP | WS_TABSTOP)});
    }
    qlowinClickDlgButton(dialog, IDC_GUIDE_CANCEL);
}

TEST_F(GuideLeftBehind, TheLibrarysDialogStringAndIcon) {
    useProgramThatDoesNothing();
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    attachFakeGuide();
    SeenDialog seen;
    qlowinSetDialogResponder(readDialog, &seen);
    GuideExitInfo e{};
    e.size = sizeof e;
    e.owner = host;
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(e.result, static_cast<DWORD>(GUIDE_EXIT_CANCEL_SHOW));
    EXPECT_EQ(seen.title, "Orientar");
    for (DWORD bit : {static_cast<DWORD>(WS_CAPTION), static_cast<DWORD>(WS_SYSMENU),
                      static_cast<DWORD>(WS_POPUP)})
        EXPECT_EQ(seen.style & bit, bit) << bit;
    const std::set<Control> expected = {
        {"STATIC", 1000, "", SS_ICON},
        {"STATIC", 24262, "Close Orientar?", SS_LEFTNOWORDWRAP},
        {"BUTTON", IDC_GUIDE_SHOW_NEXT, "&Show automatically on next startup",
         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {"BUTTON", IDC_GUIDE_HIDE_NEXT, "&Do not show on next startup",
         BS_AUTORADIOBUTTON | WS_TABSTOP},
        {"STATIC", 24262, "(To view the Orientar again, choose Orientar from the Help menu.)",
         SS_LEFT | WS_GROUP},
        {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP},
        {"BUTTON", IDC_GUIDE_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP},
    };
    EXPECT_EQ(seen.controls.size(), expected.size());
    for (const Control& c : expected)
        EXPECT_EQ(seen.controls.count(c), 1u) << c.className << " " << c.id << " " << c.text;

    // The viewer's program entry and the dialog's icon.
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&korvortCreate));
    char entry[32] = {};
    EXPECT_EQ(LoadStringA(module, 24256, entry, sizeof entry), 8);
    EXPECT_STREQ(entry, "winhlp32");
    const HICON icon = LoadIconA(module, MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, 0u);
    int width = 0, height = 0;
    EXPECT_TRUE(qlowinIconSize(icon, &width, &height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
}

} // namespace
