// What a process keeps of its own windows besides the desktop record: the
// window procedure and the data only it can use. Internal to the layer.
// Defined in dialog.cpp, hooks.cpp, messages.cpp, resources.cpp, window.cpp, window_class.cpp and
// window_position.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/win32/desktop.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/win32_window.h"

namespace qlowin {

// A coordinate from sums of window rectangles (another process's records
// among them) and callers' numbers, taken wide and held to the 32-bit range
// instead of overflowing.
inline LONG heldCoordinate(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

struct LocalWindow {
    WNDPROC proc = nullptr;
    HINSTANCE instance = 0;
    LONG_PTR userData = 0;
    bool destroying = false;
    // Dialogs
    DLGPROC dlgProc = nullptr;
    LONG_PTR dlgMsgResult = 0;
    LONG_PTR dlgUser = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    // Buttons and icons
    UINT check = BST_UNCHECKED;
    HICON icon = 0;
};

// The local part of one of this process's windows, or null.
std::shared_ptr<LocalWindow> localWindow(HWND hwnd);

// Runs a local window's procedure.
LRESULT callWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the hooks of a type that watch the given thread; 0 without hooks.
LRESULT callHooks(int type, DWORD threadId, int code, WPARAM wParam, LPARAM lParam);

// The class of that name (or atom) registered in this process.
bool lookupClass(const char* name, WNDCLASSA* out, std::string* realName);
// The layer's own control classes ("BUTTON", "STATIC" and the dialog class).
void registerBuiltinClasses();
constexpr const char* kDialogClass = "#32770";

// Operations on another process's window are carried out by its owner.
enum : UINT { kForwardShow = 0x7FF0, kForwardTypeKey = 0x7FF1 };
BOOL showWindowLocal(HWND hwnd, int command);
BOOL typeKeyLocal(HWND hwnd, UINT virtualKey);

// Makes a window the active one, telling both applications when the
// active application changes.
void activateWindow(HWND hwnd);

// Installs the handlers that answer messages from other processes.
void ensureMessageHandlers();

// A dialog template by resource name or number.
const QlowinDialogTemplate* findDialogResource(HINSTANCE instance, const char* name);

DWORD currentThreadId();

} // namespace qlowin
