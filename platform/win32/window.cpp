// Headless windows: creation, destruction and the properties of a window.
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {

// The kernel's thread id is unique across processes, unlike a pthread handle, so it can stand in
// the shared window record.
DWORD currentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

// Null for a window of another process: the shared record can be found from anywhere, but the
// local half exists only where the window was created.
std::shared_ptr<LocalWindow> localWindow(HWND hwnd) {
    return lookup<LocalWindow>(hwnd, HandleKind::Window);
}

// The shared pointer held here keeps the local half alive through the call, even if the procedure
// destroys its own window. Without a local half the answer is 0.
LRESULT callWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto local = localWindow(hwnd);
    if (!local) return 0;
    if (local->proc) return local->proc(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

namespace {

bool isChild(const desktop::WindowRecord& r) {
    return (r.style & WS_CHILD) != 0;
}

// One above the highest z on the desktop, which puts a new window on top: with 3 and 7 present it
// gives 8, on an empty desktop 1.
DWORD nextZ() {
    DWORD z = 0;
    for (const auto& r : desktop::windows())
        z = std::max(z, r.z);
    return z + 1;
}

// Copies what fits and always ends it with a zero byte; length leaves that byte out. "Button" into
// a buffer of 4 gives "But" and 3. With no buffer or no room nothing is written and length is 0.
void copyText(const std::string& text, char* buffer, int size, int* length) {
    *length = 0;
    if (!buffer || size <= 0) return;
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    *length = n;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

// Creation
extern "C" HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title,
                                DWORD style, int x, int y, int width, int height, HWND parent,
                                HMENU menu, HINSTANCE instance, void* param) {
    ensureMessageHandlers();
    WNDCLASSA cls{};
    std::string realName;
    if (!className || !lookupClass(className, &cls, &realName)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    desktop::WindowRecord parentRecord;
    const bool child = (style & WS_CHILD) != 0;
    // A child needs a living parent because its position is counted from the parent's corner; this
    // lookup also fills parentRecord for that sum.
    if (child && (!parent || !desktop::findWindow(parent, parentRecord))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only x is tested: a default x replaces y as well, whatever the caller gave, and a default
    // width replaces height in the same way.
    if (x == CW_USEDEFAULT) {
        x = 32;
        y = 32;
    }
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    desktop::WindowRecord r;
    r.pid = GetCurrentProcessId();
    r.tid = currentThreadId();
    // The one parent argument has two meanings: the parent of a child window, or the owner of any
    // other. GetParent picks between the two fields by the same style bit.
    r.parent = child ? parent : 0;
    r.owner = child ? 0 : parent;
    // Records hold screen coordinates. A child at 10, 20 sized 80 x 30 in a parent at 100, 50 is
    // held as 110, 70, 190, 100. The sums are made in 64 bits so that large arguments cannot
    // overflow before heldCoordinate.
    const LONG ox = child ? parentRecord.rect.left : 0;
    const LONG oy = child ? parentRecord.rect.top : 0;
    r.rect =
        RECT{heldCoordinate(int64_t{ox} + x), heldCoordinate(int64_t{oy} + y),
             heldCoordinate(int64_t{ox} + x + width), heldCoordinate(int64_t{oy} + y + height)};
    // These three bits live in the record's state, not its style; GetWindowLongPtrA puts them back
    // together.
    r.style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    r.exStyle = exStyle;
    r.z = nextZ();
    // For a child the menu argument carries the control id.
    r.id = child ? static_cast<DWORD>(menu) : 0;
    r.className = realName;
    r.title = title ? title : "";
    const HWND hwnd = desktop::addWindow(r);
    if (!hwnd) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto local = std::make_shared<LocalWindow>();
    local->proc = cls.lpfnWndProc;
    local->instance = instance;
    // The handle must be bound before the hooks and WM_CREATE run, since callWindowProc finds the
    // procedure through it and would otherwise answer 0 without calling it.
    adoptHandle(hwnd, HandleKind::Window, local);
    // A non-zero hook answer refuses the window before WM_CREATE is sent; the procedure itself
    // refuses with -1. Either way the record and handle are taken back, with no WM_DESTROY from
    // here.
    if (callHooks(WH_CBT, r.tid, HCBT_CREATEWND, hwnd, 0) != 0 ||
        callWindowProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        local->destroying = true;
        desktop::removeWindow(hwnd);
        releaseHandle(hwnd, HandleKind::Window);
        return 0;
    }
    // Shown last, so a refused window is never made visible by this step.
    if (style & WS_VISIBLE)
        desktop::updateWindow(hwnd,
                              [](desktop::WindowRecord& w) { w.state |= desktop::StateVisible; });
    return hwnd;
}

// Destruction: the window hears WM_DESTROY, then its children and owned
// windows go, then it hears WM_NCDESTROY and its handle is gone.
extern "C" BOOL DestroyWindow(HWND hwnd) {
    auto local = localWindow(hwnd);
    if (!local) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A procedure may call DestroyWindow again while handling WM_DESTROY; the flag ends that inner
    // call at once instead of recursing.
    if (local->destroying) return TRUE;
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    // A hook can still refuse here, as nothing has been changed yet.
    if (callHooks(WH_CBT, r.tid, HCBT_DESTROYWND, hwnd, 0) != 0) return FALSE;
    if (!localWindow(hwnd)) return TRUE; // a hook destroyed it already
    local->destroying = true;
    callWindowProc(hwnd, WM_DESTROY, 0, 0);
    // Windows without a local half are passed over: those of other processes, and those that an
    // earlier turn of the loop already took down.
    for (const auto& w : desktop::windows())
        if ((w.parent == hwnd || w.owner == hwnd) && localWindow(w.hwnd)) DestroyWindow(w.hwnd);
    // Must come before releaseHandle, after which the procedure could no longer be found.
    callWindowProc(hwnd, WM_NCDESTROY, 0, 0);
    if (GetFocus() == hwnd) SetFocus(0);
    desktop::removeWindow(hwnd);
    releaseHandle(hwnd, HandleKind::Window);
    return TRUE;
}

// Properties
extern "C" BOOL IsWindow(HWND hwnd) {
    desktop::WindowRecord r;
    return hwnd == desktop::kDesktopWindow || desktop::findWindow(hwnd, r);
}

// Visible with every parent; a loop of parents is not.
extern "C" BOOL IsWindowVisible(HWND hwnd) {
    // Each turn climbs one parent, so a child with its own visible bit set still answers FALSE
    // under a hidden parent. Owners are not followed.
    for (int depth = 0; depth <= desktop::kMaxWindowRecords; ++depth) {
        if (hwnd == desktop::kDesktopWindow) return TRUE;
        desktop::WindowRecord r;
        if (!desktop::findWindow(hwnd, r) || !(r.state & desktop::StateVisible)) return FALSE;
        if (!r.parent) return TRUE;
        hwnd = r.parent;
    }
    return FALSE;
}

extern "C" BOOL IsIconic(HWND hwnd) {
    desktop::WindowRecord r;
    return desktop::findWindow(hwnd, r) && (r.state & desktop::StateMinimised) != 0;
}

extern "C" BOOL IsZoomed(HWND hwnd) {
    desktop::WindowRecord r;
    return desktop::findWindow(hwnd, r) && (r.state & desktop::StateMaximised) != 0;
}

extern "C" HWND GetParent(HWND hwnd) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return 0;
    return isChild(r) ? r.parent : r.owner;
}

extern "C" HWND GetDesktopWindow(void) {
    return desktop::kDesktopWindow;
}

extern "C" HWND FindWindowA(const char* className, const char* title) {
    // Answers the first match in the desktop's order, children left out. Class names compare
    // without regard to case, titles exactly; a null argument matches everything.
    for (const auto& r : desktop::windows()) {
        if (isChild(r)) continue;
        if (className && !IS_INTRESOURCE(className) && strcasecmp(className, r.className.c_str()))
            continue;
        if (title && r.title != title) continue;
        return r.hwnd;
    }
    return 0;
}

extern "C" BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    // The desktop window is answered from the screen metrics, without a record lookup.
    if (hwnd == desktop::kDesktopWindow) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    *rect = r.rect;
    return TRUE;
}

extern "C" DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return 0;
    if (processId) *processId = r.pid;
    return r.tid;
}

// Style, extended style and id come from the shared record and can be read for any process's
// window; the other items sit in the local half and read as 0 elsewhere.
extern "C" LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return 0;
    auto local = localWindow(hwnd);
    switch (index) {
    case GWL_STYLE: {
        DWORD s = r.style;
        if (r.state & desktop::StateVisible) s |= WS_VISIBLE;
        if (r.state & desktop::StateMinimised) s |= WS_MINIMIZE;
        if (r.state & desktop::StateMaximised) s |= WS_MAXIMIZE;
        // Going through LONG extends the sign: a style with WS_POPUP (0x80000000) comes back
        // negative in the wider result.
        return static_cast<LONG>(s);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG>(r.exStyle);
    case GWL_ID:
        return static_cast<LONG>(r.id);
    case GWLP_WNDPROC:
        return local ? reinterpret_cast<LONG_PTR>(local->proc) : 0;
    case GWLP_HINSTANCE:
        return local ? static_cast<LONG_PTR>(local->instance) : 0;
    case GWLP_USERDATA:
        return local ? local->userData : 0;
    case DWLP_MSGRESULT:
        return local ? local->dlgMsgResult : 0;
    case DWLP_DLGPROC:
        return local ? reinterpret_cast<LONG_PTR>(local->dlgProc) : 0;
    case DWLP_USER:
        return local ? local->dlgUser : 0;
    default:
        return 0;
    }
}

extern "C" LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    // Read before the change, so that a caller replacing the procedure gets the earlier one to
    // pass on to.
    const LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    auto local = localWindow(hwnd);
    switch (index) {
    case GWL_STYLE:
        desktop::updateWindow(hwnd, [&](desktop::WindowRecord& r) {
            // State bits in the value are dropped, so writing a style neither shows, hides,
            // minimises nor maximises the window.
            r.style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        });
        break;
    case GWL_EXSTYLE:
        desktop::updateWindow(
            hwnd, [&](desktop::WindowRecord& r) { r.exStyle = static_cast<DWORD>(value); });
        break;
    case GWL_ID:
        desktop::updateWindow(hwnd,
                              [&](desktop::WindowRecord& r) { r.id = static_cast<DWORD>(value); });
        break;
    case GWLP_WNDPROC:
        if (local) local->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_USERDATA:
        if (local) local->userData = value;
        break;
    case DWLP_MSGRESULT:
        if (local) local->dlgMsgResult = value;
        break;
    case DWLP_DLGPROC:
        if (local) local->dlgProc = reinterpret_cast<DLGPROC>(value);
        break;
    case DWLP_USER:
        if (local) local->dlgUser = value;
        break;
    default:
        break;
    }
    return old;
}

extern "C" LONG GetWindowLongA(HWND hwnd, int index) {
    // Keeps the low 32 bits, which is enough for styles and ids; pointer-sized items need
    // GetWindowLongPtrA.
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

extern "C" LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

extern "C" int GetClassNameA(HWND hwnd, char* buffer, int size) {
    desktop::WindowRecord r;
    int n = 0;
    if (desktop::findWindow(hwnd, r)) copyText(r.className, buffer, size, &n);
    return n;
}

// An unknown window leaves an empty string in the buffer, so the caller can read it without
// checking the answer.
extern "C" int GetWindowTextA(HWND hwnd, char* buffer, int size) {
    desktop::WindowRecord r;
    int n = 0;
    if (desktop::findWindow(hwnd, r))
        copyText(r.title, buffer, size, &n);
    else if (buffer && size > 0)
        buffer[0] = 0;
    return n;
}

// Writes the title straight into the shared record, so it also works on another process's window;
// null text clears it.
extern "C" BOOL SetWindowTextA(HWND hwnd, const char* text) {
    return desktop::updateWindow(hwnd,
                                 [&](desktop::WindowRecord& r) { r.title = text ? text : ""; });
}
