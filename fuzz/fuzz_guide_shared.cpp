// The guide's shared record as another process may leave it: the input is
// written over the record (92 bytes of little-endian words) the way the host
// or the guide side writes it, and the guide side then reads it as its
// queries, placement, signals, hooks and the silent close do. Every word is
// a handle, an index or a flag of the other side: each must be checked
// before use, with no crash, no endless wait and nothing of the layer's left
// behind. The registry and profiles go to the run's private folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guide/guide_internal.h"
#include "guide/guide_settings.h"
#include "korvor20.h"
#include "platform/win32/qlowin.h"
#include "private_folder.h"

namespace {

LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// This side's windows, made once: a host-like top-level window and a child.
struct Windows {
    HWND top = 0, child = 0;
    Windows() {
        setenv("QLOWIN_REGISTRY_DIR", privateFolder().path().c_str(), 1);
        setenv("QLOWIN_PROFILE_DIR", privateFolder().path().c_str(), 1);
        WNDCLASSA cls{};
        cls.lpfnWndProc = windowProc;
        cls.lpszClassName = "FuzzGuide";
        RegisterClassA(&cls);
        if (!korvor::createSharedRecord()) std::abort();
        // The static copy of the guide leaves the release of its record to
        // the program: at exit, before the layer's records that the record
        // uses are gone (registered after they were made).
        std::atexit([] { korvor::releaseShared(); });
    }
    // Made again when a close the record asked for took them.
    void ensure() {
        if (IsWindow(top) && IsWindow(child)) return;
        DestroyWindow(top);
        top = CreateWindowExA(0, "FuzzGuide", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                              200, 0, 0, 0, nullptr);
        child = CreateWindowExA(0, "FuzzGuide", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 0,
                                0, nullptr);
        if (!top || !child) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Windows windows;
    windows.ensure();
    uint8_t* record = korvor::guideProcess().view;
    if (!record) std::abort();
    std::memset(record, 0, GUIDE_SHARED_SIZE);
    std::memcpy(record, data, size < GUIDE_SHARED_SIZE ? size : GUIDE_SHARED_SIZE);
    // Words naming this side's windows: a fuzzer could not guess the handles.
    for (int at = 0; at + 4 <= GUIDE_SHARED_SIZE; at += 4) {
        const uint32_t w = korvor::sharedWord(at);
        if (w == 0xFFFFFFF1u) korvor::setSharedWord(at, windows.top);
        if (w == 0xFFFFFFF2u) korvor::setSharedWord(at, windows.child);
    }

    HWND guide = 0, host = 0;
    korvortGetORT(0, &guide);
    korvortGetController(0, &host);
    korvortSignal(0, size > GUIDE_SHARED_SIZE ? data[GUIDE_SHARED_SIZE] : 1);
    korvortSizeToInches(windows.child, -1, 0, 2, 3);
    korvortSize(windows.top, -1, 0, 100, 80);
    korvor::hostCbtHook(HCBT_SYSCOMMAND, SC_MINIMIZE, 0);
    korvor::hostCbtHook(HCBT_ACTIVATE, windows.top, 0);
    korvor::guideCbtHook(HCBT_MINMAX, windows.top, SW_RESTORE);
    korvor::guideCbtHook(HCBT_CREATEWND, windows.child, 0);
    CatchHelpKBProc(0, 0x70, 0);
    korvor::registrySuppresses(korvor::sharedRegistryRoot(), nullptr);
    GuideExitInfo info{};
    info.flags = GUIDE_EXIT_SILENT;
    korvortDlgExit(&info);

    MSG message;
    for (int i = 0; i < 64 && PeekMessageA(&message, 0, 0, 0, PM_REMOVE); ++i) {
        if (message.hwnd != windows.top && message.hwnd != windows.child) continue;
        if (message.message == WM_CLOSE || message.message == WM_SYSCOMMAND) continue;
        DispatchMessageA(&message);
    }
    return 0;
}
