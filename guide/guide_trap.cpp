// The hidden trap windows that hear when an application is activated or
// deactivated and keep the guide above or just behind the host.
#include "guide/guide_internal.h"

namespace korvor {
namespace {

constexpr UINT kQuietFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

void onActivateApp(bool activated, DWORD otherThread) {
    if (!hasShared()) return;
    const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
    const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    if (guideProcess().hostSide) {
        if (otherThread == sharedWord(GUIDE_SHARED_GUIDE_THREAD)) return;
        if (activated) {
            if (!IsIconic(host)) SetWindowPos(guide, HWND_TOPMOST, 0, 0, 0, 0, kQuietFlags);
        } else {
            SetWindowPos(guide, host, 0, 0, 0, 0, kQuietFlags);
        }
    } else {
        if (otherThread == sharedWord(GUIDE_SHARED_HOST_THREAD)) return;
        if (activated) {
            SetWindowPos(guide, HWND_TOPMOST, 0, 0, 0, 0, kQuietFlags);
            SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, kQuietFlags);
        } else {
            SetWindowPos(guide, host, 0, 0, 0, 0, kQuietFlags);
        }
    }
}

} // namespace

LRESULT trapWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATEAPP:
        onActivateApp(wParam != 0, static_cast<DWORD>(lParam));
        return 0;
    case WM_DESTROY:
        // A trap closed by the other side's close path takes this side's
        // hooks with it: hooks belong to the process that installed them.
        if (guideProcess().trapWindow == window) {
            guideProcess().trapWindow = 0;
            removeOwnHooks();
        }
        return DefWindowProcA(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND createTrapWindow() {
    return CreateWindowExA(0, kTrapClass, "TaskSwitchTrap", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, guideProcess().instance, nullptr);
}

void closeWindow(HWND window) {
    if (!IsWindow(window)) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() && window == guideProcess().trapWindow)
        DestroyWindow(window);
    else
        PostMessageA(window, WM_CLOSE, 0, 0);
}

} // namespace korvor
