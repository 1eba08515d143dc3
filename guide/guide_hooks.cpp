// The hooks: the host's CBT hook carries the guide along as the host is
// minimised, restored and destroyed; the guide's CBT hook restores the host
// and turns the guide's close into the close dialog; the keyboard hook
// keeps F1 from every application while the guide is attached.
#include "guide/guide_internal.h"

namespace korvor {
namespace {

// Ties the guide's window state to the host's through Windows hooks. Both CBT hooks take the
// window handles and their own hook handle from the shared record, act on the event, and mostly
// hand it on with CallNextHookEx. Removal works from the handles kept in GuideProcess instead, so
// a process drops just the hooks it installed itself.
constexpr UINT kQuietFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

bool minimising(int command) {
    return command == SW_HIDE || command == SW_SHOWMINIMIZED || command == SW_MINIMIZE ||
           command == SW_SHOWMINNOACTIVE;
}

bool restoring(int command) {
    return command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED ||
           command == SW_SHOWNOACTIVATE || command == SW_RESTORE;
}

void unhookField(int offset, HHOOK& own) {
    if (!own) return;
    UnhookWindowsHookEx(own);
    // The record is cleared only while it still names this hook, so a handle stored there since by
    // another process survives.
    if (sharedWord(offset) == own) setSharedWord(offset, 0);
    own = 0;
}

} // namespace

void removeOwnHooks() {
    GuideProcess& p = guideProcess();
    unhookField(GUIDE_SHARED_KEYBOARD_HOOK, p.keyboardHook);
    unhookField(GUIDE_SHARED_HOST_CBT_HOOK, p.hostCbtHook);
    unhookField(GUIDE_SHARED_GUIDE_CBT_HOOK, p.guideCbtHook);
}

WORD unhookAll() {
    setSharedWord(GUIDE_SHARED_CONNECTED, 0);
    removeOwnHooks();
    return kOk;
}

LRESULT hostCbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (!hasShared() || !sharedWord(GUIDE_SHARED_HOST_CBT_HOOK)) return 0;
    const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
    const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    if (code == HCBT_MINMAX && static_cast<HWND>(wParam) == host && IsWindow(guide)) {
        const int command = LOWORD(lParam);
        if (minimising(command)) {
            SetWindowPos(guide, HWND_BOTTOM, 0, 0, 0, 0, kQuietFlags);
            // Tested before the guide is minimised below: a guide that was already iconic does not
            // set the flag, so restoring the host later leaves it minimised.
            if (!IsIconic(guide)) setSharedWord(GUIDE_SHARED_MINIMISED_BY_HOST, 1);
            ShowWindow(guide, SW_SHOWMINNOACTIVE);
        } else if (restoring(command)) {
            if (sharedWord(GUIDE_SHARED_MINIMISED_BY_HOST)) {
                // Cleared before the guide is restored: that restore can run guideCbtHook, which
                // may restore the host and lead back here, and the flag must then read 0.
                setSharedWord(GUIDE_SHARED_MINIMISED_BY_HOST, 0);
                ShowWindow(guide, SW_RESTORE);
            }
            // Going to HWND_BOTTOM cost the guide its topmost status; this gives it back.
            SetWindowPos(guide, HWND_TOPMOST, 0, 0, 0, 0, kQuietFlags);
        }
    } else if (code == HCBT_DESTROYWND && static_cast<HWND>(wParam) == host) {
        GuideExitInfo info{};
        info.size = sizeof info;
        info.owner = host;
        info.flags = GUIDE_EXIT_SILENT;
        korvortDlgExit(&info);
    }
    return CallNextHookEx(sharedWord(GUIDE_SHARED_HOST_CBT_HOOK), code, wParam, lParam);
}

LRESULT guideCbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (!hasShared() || !sharedWord(GUIDE_SHARED_GUIDE_CBT_HOOK)) return 0;
    const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    if (code == HCBT_MINMAX && static_cast<HWND>(wParam) == guide && restoring(LOWORD(lParam))) {
        const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
        if (IsIconic(host)) ShowWindow(host, SW_RESTORE);
    } else if (code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        // The mask dropped the low four bits, which the system uses itself: 0xF063 still counts as
        // SC_CLOSE, 0xF060.
        const HWND active = GetActiveWindow();
        const HWND child = GetWindow(guide, GW_CHILD);
        if (active == guide || active == child) {
            if (child) {
                korvortDlgExitSimple(child);
            } else if (active != guide) {
                GuideExitInfo info{};
                info.size = sizeof info;
                info.owner = sharedWord(GUIDE_SHARED_HOST_WINDOW);
                korvortDlgExit(&info);
            }
            // A nonzero result from a CBT hook stops the system command, so the guide stays open
            // while the exit call decides.
            return 1;
        }
    }
    return CallNextHookEx(sharedWord(GUIDE_SHARED_GUIDE_CBT_HOOK), code, wParam, lParam);
}

} // namespace korvor

using namespace korvor;

extern "C" LRESULT CatchHelpKBProc(int code, WPARAM wParam, LPARAM lParam) {
    // A negative code must go on to the next hook untouched, hence the test before the key.
    if (code >= 0 && wParam == VK_F1) return 1;
    return CallNextHookEx(sharedWord(GUIDE_SHARED_KEYBOARD_HOOK), code, wParam, lParam);
}
