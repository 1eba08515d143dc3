// The shared desktop: window records and cross-process message slots in one
// POSIX shared-memory segment that every process of the layer opens by the
// name in QLOWIN_DESKTOP. The first process without that variable makes a
// desktop of its own and publishes its name, so the processes it starts
// share it. Internal to the layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_window.h"

namespace qlowin {
namespace desktop {

// Window state bits
enum : DWORD { StateVisible = 1, StateMinimised = 2, StateMaximised = 4 };

// Window records the desktop holds. A chain of parents longer than this
// runs in a loop (another process may write any parent into a record).
constexpr int kMaxWindowRecords = 512;

// The desktop window's handle: the screen as a window.
constexpr HWND kDesktopWindow = 0x10;

struct WindowRecord {
    HWND hwnd = 0;
    DWORD pid = 0;
    DWORD tid = 0;
    HWND parent = 0;
    HWND owner = 0;
    RECT rect{};
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD state = 0;
    DWORD z = 0;
    DWORD id = 0;
    std::string className;
    std::string title;
};

// Adds a window record and answers its new handle (0 when the desktop is full).
HWND addWindow(WindowRecord& record);
// The record of a live window (its process still runs).
bool findWindow(HWND hwnd, WindowRecord& record);
// Changes a live window's record under the desktop lock.
bool updateWindow(HWND hwnd, const std::function<void(WindowRecord&)>& change);
void removeWindow(HWND hwnd);
// Every live window, in slot order.
std::vector<WindowRecord> windows();
// Runs a change of several records at once under the desktop lock.
void transact(const std::function<void(std::vector<WindowRecord>&)>& change);

// A hook for every thread of the desktop, named so that another process
// can load its module and find its procedure.
struct GlobalHook {
    HHOOK handle = 0;
    DWORD pid = 0;
    int type = 0;
    std::string module;
    std::string symbol;
};
bool addGlobalHook(const GlobalHook& hook);
void removeGlobalHook(HHOOK handle);
// The live global hooks of a type, newest first.
std::vector<GlobalHook> globalHooks(int type);

HWND foreground();
void setForeground(HWND hwnd);

bool processAlive(DWORD pid);

// A message between processes.
struct RemoteMessage {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

bool post(DWORD pid, const RemoteMessage& message);
// Sends and waits for the reply, taking this process's own incoming sent
// messages meanwhile; false when the target died or did not answer in time.
bool send(DWORD pid, const RemoteMessage& message, LRESULT* result);

// Takes the messages waiting for this process: sent ones are handed to the
// handler at once and answered with its result; posted ones are handed to
// the post handler in order. Answers whether anything came.
using SentHandler = std::function<LRESULT(const RemoteMessage&)>;
using PostHandler = std::function<void(const RemoteMessage&)>;
void setHandlers(SentHandler sent, PostHandler posted);
bool takeIncoming(bool postedToo);

} // namespace desktop
} // namespace qlowin
