// The small exports: the two windows of the record, notifications and signals.
#include "guide/guide_internal.h"

using namespace korvor;

// Answers queries from the shared record and sends messages to the host window. The two getters
// return kOk whenever a record is mapped, even if the handle they hand out is still 0. Signals go
// through korvortNotify, which refuses a window that no longer exists.
extern "C" WORD korvortGetORT(DWORD, HWND* guideWindow) {
    if (!hasShared() || !guideWindow) return kFailed;
    *guideWindow = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    return kOk;
}

extern "C" WORD korvortGetController(DWORD, HWND* hostWindow) {
    if (!hasShared() || !hostWindow) return kFailed;
    *hostWindow = sharedWord(GUIDE_SHARED_HOST_WINDOW);
    return kOk;
}

extern "C" WORD korvortNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* reply) {
    if (!IsWindow(window)) return kFailed;
    const LRESULT r = SendMessageA(window, message, wParam, lParam);
    if (reply) *reply = r;
    return kOk;
}

extern "C" WORD korvortSignal(DWORD, DWORD code) {
    if (!hasShared()) return kFailed;
    // A silent guide reports success without sending anything. Otherwise only the low 16 bits of
    // the code travel: 0x12345 arrives as 0x2345.
    if (sharedSilent()) return kOk;
    LRESULT reply = 0;
    return korvortNotify(sharedWord(GUIDE_SHARED_HOST_WINDOW), WM_GUIDE_SIGNAL, code & 0xFFFFu,
                         static_cast<LPARAM>(sharedWord(GUIDE_SHARED_USER_VALUE)), &reply);
}
