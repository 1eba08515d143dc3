// Messages: synchronous sends, the posted-message queue of this process,
// message retrieval and dispatch, default window handling and typing.
#include <time.h>
#include <unistd.h>

#include <deque>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

struct MessageQueue {
    std::deque<MSG> posted;
    bool handlersInstalled = false;
};
MessageQueue g_queue;

// Milliseconds of the monotonic clock cut to 32 bits. The count wraps after about 49.7 days, so
// compare two ticks by unsigned subtraction, not by order.
DWORD tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

void enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = tickCount();
    g_queue.posted.push_back(m);
}

// Answers a message sent from another process. The two kForward codes ask this process to act on
// its own window, with the show command or the key in wParam; the rest go to the window procedure.
LRESULT answerSent(const desktop::RemoteMessage& m) {
    switch (m.message) {
    case kForwardShow:
        return showWindowLocal(m.hwnd, static_cast<int>(m.wParam));
    case kForwardTypeKey:
        return typeKeyLocal(m.hwnd, static_cast<UINT>(m.wParam));
    default:
        return callWindowProc(m.hwnd, m.message, m.wParam, m.lParam);
    }
}

// A null hwnd accepts messages for any window, and first and last both 0 mean no range. The range
// does not hold back WM_QUIT.
bool matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
    if (hwnd && m.hwnd != hwnd) return false;
    if ((first || last) && m.message != WM_QUIT && (m.message < first || m.message > last))
        return false;
    return true;
}

} // namespace

void ensureMessageHandlers() {
    if (g_queue.handlersInstalled) return;
    g_queue.handlersInstalled = true;
    // Sent messages are answered at once by answerSent; posted ones join the same queue as local
    // posts and wait for PeekMessageA.
    desktop::setHandlers(answerSent, [](const desktop::RemoteMessage& m) {
        enqueue(m.hwnd, m.message, m.wParam, m.lParam);
    });
}

// Runs in the process that owns the window. A hook that returns nonzero swallows the key: on the
// way down nothing is posted and the result is FALSE, on the way up just WM_KEYUP is dropped.
BOOL typeKeyLocal(HWND hwnd, UINT virtualKey) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    const LPARAM down = 1;
    // Repeat count 1, with bit 30 (key was down) and bit 31 (key is being released) set.
    const LPARAM up = static_cast<LPARAM>(0xC0000001u);
    if (callHooks(WH_KEYBOARD, r.tid, HC_ACTION, virtualKey, down) != 0) return FALSE;
    PostMessageA(hwnd, WM_KEYDOWN, virtualKey, down);
    if (callHooks(WH_KEYBOARD, r.tid, HC_ACTION, virtualKey, up) == 0)
        PostMessageA(hwnd, WM_KEYUP, virtualKey, up);
    return TRUE;
}

} // namespace qlowin

using namespace qlowin;

extern "C" LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ensureMessageHandlers();
    if (localWindow(hwnd)) return callWindowProc(hwnd, message, wParam, lParam);
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return 0;
    // Stays 0 when the send writes no result.
    LRESULT result = 0;
    desktop::send(r.pid, desktop::RemoteMessage{hwnd, message, wParam, lParam}, &result);
    return result;
}

extern "C" BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ensureMessageHandlers();
    // A null window means a message for the caller itself, so it goes into this process's queue
    // without a window lookup.
    if (hwnd == 0 || localWindow(hwnd)) {
        enqueue(hwnd, message, wParam, lParam);
        return TRUE;
    }
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return desktop::post(r.pid, desktop::RemoteMessage{hwnd, message, wParam, lParam});
}

extern "C" void PostQuitMessage(int exitCode) {
    enqueue(0, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

extern "C" BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    ensureMessageHandlers();
    // Done before the scan so that posts the handler queues here can be found in the same call.
    desktop::takeIncoming(true);
    // Scans from the oldest message; those that do not match keep their place for a later call.
    for (auto it = g_queue.posted.begin(); it != g_queue.posted.end(); ++it) {
        if (!matches(*it, hwnd, first, last)) continue;
        if (msg) *msg = *it;
        // Erasing invalidates the iterator, so the function must return right after it.
        if (remove & PM_REMOVE) g_queue.posted.erase(it);
        return TRUE;
    }
    return FALSE;
}

extern "C" BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
    MSG m{};
    // Polls every half millisecond until a message matches. WM_QUIT is copied out like the others,
    // but its FALSE result ends the usual message loop.
    while (!PeekMessageA(&m, hwnd, first, last, PM_REMOVE))
        usleep(500);
    if (msg) *msg = m;
    return m.message != WM_QUIT;
}

extern "C" BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

extern "C" LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd || !localWindow(msg->hwnd)) return 0;
    return callWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Dispatches messages until the predicate holds, a quit arrives or the time is up. The predicate
// is asked before each message, and the time is tested when no message is waiting. Without a
// predicate, running out of time gives TRUE and a quit gives FALSE.
extern "C" BOOL qlowinPumpMessages(DWORD milliseconds, QlowinPumpPredicate predicate,
                                   void* context) {
    const DWORD start = tickCount();
    for (;;) {
        if (predicate && predicate(context)) return TRUE;
        MSG m{};
        if (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit belongs to the caller's own loop.
                g_queue.posted.push_front(m);
                return predicate ? predicate(context) != 0 : FALSE;
            }
            DispatchMessageA(&m);
            continue;
        }
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (tickCount() - start >= milliseconds) return predicate ? predicate(context) != 0 : TRUE;
        usleep(200);
    }
}

// Default handling: closing destroys, system commands act after the CBT
// hooks had their say.
extern "C" LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND: {
        desktop::WindowRecord r;
        if (!desktop::findWindow(hwnd, r)) return 0;
        if (callHooks(WH_CBT, r.tid, HCBT_SYSCOMMAND, wParam, lParam) != 0) return 0;
        // The low four bits of a system command are reserved in Win32, so they are masked off:
        // 0xF063 is handled as 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent rather than destroying here, so the window's own procedure sees WM_CLOSE first
            // and can refuse it.
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    }
    default:
        return 0;
    }
}

extern "C" LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

extern "C" BOOL qlowinTypeKey(HWND hwnd, UINT virtualKey) {
    ensureMessageHandlers();
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    // The hooks and the queue belong to the owning process, so the key is forwarded there;
    // answerSent hands it to typeKeyLocal, whose result comes back.
    if (r.pid != GetCurrentProcessId()) {
        LRESULT result = 0;
        desktop::send(r.pid, desktop::RemoteMessage{hwnd, kForwardTypeKey, virtualKey, 0}, &result);
        return static_cast<BOOL>(result);
    }
    return typeKeyLocal(hwnd, virtualKey);
}
