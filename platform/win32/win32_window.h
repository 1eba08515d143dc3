// USER: window classes, headless windows, messages, hooks, dialogs and the
// resources that dialogs and windows load.
//
// Windows are records on a desktop shared by every process of the layer
// that inherits its name (the environment variable QLOWIN_DESKTOP), so a
// process can ask about, move, show and message the windows of another.
// Window procedures run only in the process that created the window: a
// message sent to another process's window waits for that process to take
// it from its queue.
// Defined in desktop.cpp, dialog.cpp, hooks.cpp, messages.cpp, resources.cpp, window.cpp,
// window_class.cpp and window_position.cpp.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"

typedef uint16_t ATOM;

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef QLOWIN_HANDLE HCURSOR;

#define MAKEINTRESOURCEA(i) ((const char*)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))

// Messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
#define BST_UNCHECKED 0
#define BST_CHECKED 1

// System commands
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u

// Class styles
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_GLOBALCLASS 0x4000u

// Dialog and control styles
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_AUTORADIOBUTTON 0x9u
#define SS_LEFT 0x0u
#define SS_ICON 0x3u
#define SS_LEFTNOWORDWRAP 0xCu

#define CW_USEDEFAULT ((int)0x80000000)

// Show commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// Window placement
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// Window data
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

// Window relations
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Hooks
#define WH_KEYBOARD 2
#define WH_CBT 5
#define HC_ACTION 0
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_SYSCOMMAND 8

// Message retrieval
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define VK_F1 0x70

#define IDC_ARROW MAKEINTRESOURCEA(32512)

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
} WNDCLASSA;

// Window classes
QLOWIN_EXTERN_C QLOWIN_API ATOM RegisterClassA(const WNDCLASSA* windowClass);
QLOWIN_EXTERN_C QLOWIN_API BOOL UnregisterClassA(const char* className, HINSTANCE instance);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetClassInfoA(HINSTANCE instance, const char* className,
                                              WNDCLASSA* out);

// Windows
QLOWIN_EXTERN_C QLOWIN_API HWND CreateWindowExA(DWORD exStyle, const char* className,
                                                const char* title, DWORD style, int x, int y,
                                                int width, int height, HWND parent, HMENU menu,
                                                HINSTANCE instance, void* param);
QLOWIN_EXTERN_C QLOWIN_API BOOL DestroyWindow(HWND window);
QLOWIN_EXTERN_C QLOWIN_API BOOL IsWindow(HWND window);
QLOWIN_EXTERN_C QLOWIN_API BOOL IsWindowVisible(HWND window);
QLOWIN_EXTERN_C QLOWIN_API BOOL IsIconic(HWND window);
QLOWIN_EXTERN_C QLOWIN_API BOOL IsZoomed(HWND window);
QLOWIN_EXTERN_C QLOWIN_API HWND GetParent(HWND window);
QLOWIN_EXTERN_C QLOWIN_API HWND GetWindow(HWND window, UINT relation);
QLOWIN_EXTERN_C QLOWIN_API HWND GetDesktopWindow(void);
QLOWIN_EXTERN_C QLOWIN_API HWND FindWindowA(const char* className, const char* title);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetWindowRect(HWND window, RECT* rect);
QLOWIN_EXTERN_C QLOWIN_API BOOL MoveWindow(HWND window, int x, int y, int width, int height,
                                           BOOL repaint);
QLOWIN_EXTERN_C QLOWIN_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx,
                                             int cy, UINT flags);
QLOWIN_EXTERN_C QLOWIN_API BOOL ShowWindow(HWND window, int command);
QLOWIN_EXTERN_C QLOWIN_API BOOL BringWindowToTop(HWND window);
QLOWIN_EXTERN_C QLOWIN_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
QLOWIN_EXTERN_C QLOWIN_API LONG GetWindowLongA(HWND window, int index);
QLOWIN_EXTERN_C QLOWIN_API LONG SetWindowLongA(HWND window, int index, LONG value);
QLOWIN_EXTERN_C QLOWIN_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
QLOWIN_EXTERN_C QLOWIN_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
QLOWIN_EXTERN_C QLOWIN_API int GetClassNameA(HWND window, char* buffer, int size);
QLOWIN_EXTERN_C QLOWIN_API int GetWindowTextA(HWND window, char* buffer, int size);
QLOWIN_EXTERN_C QLOWIN_API BOOL SetWindowTextA(HWND window, const char* text);
QLOWIN_EXTERN_C QLOWIN_API HWND GetActiveWindow(void);
QLOWIN_EXTERN_C QLOWIN_API HWND SetActiveWindow(HWND window);
QLOWIN_EXTERN_C QLOWIN_API HWND GetForegroundWindow(void);
QLOWIN_EXTERN_C QLOWIN_API BOOL SetForegroundWindow(HWND window);
QLOWIN_EXTERN_C QLOWIN_API HWND GetFocus(void);
QLOWIN_EXTERN_C QLOWIN_API HWND SetFocus(HWND window);
QLOWIN_EXTERN_C QLOWIN_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam);
QLOWIN_EXTERN_C QLOWIN_API LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message,
                                                   WPARAM wParam, LPARAM lParam);

// Messages
QLOWIN_EXTERN_C QLOWIN_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);
QLOWIN_EXTERN_C QLOWIN_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
QLOWIN_EXTERN_C QLOWIN_API void PostQuitMessage(int exitCode);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
QLOWIN_EXTERN_C QLOWIN_API BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last,
                                             UINT remove);
QLOWIN_EXTERN_C QLOWIN_API BOOL TranslateMessage(const MSG* msg);
QLOWIN_EXTERN_C QLOWIN_API LRESULT DispatchMessageA(const MSG* msg);

// Dispatches this process's messages (sent and posted) until the predicate
// holds or the time is up; answers whether the predicate held. Hosts and
// tests use it where a message loop would run.
typedef int (*QlowinPumpPredicate)(void* context);
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinPumpMessages(DWORD milliseconds,
                                                   QlowinPumpPredicate predicate, void* context);

// Hooks: CBT hooks are called as windows are created, destroyed, minimised,
// restored, activated and sent system commands; keyboard hooks as keys are
// typed into windows. A thread id of 0 installs the hook for every window of
// this process.
QLOWIN_EXTERN_C QLOWIN_API HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module,
                                                   DWORD threadId);
QLOWIN_EXTERN_C QLOWIN_API BOOL UnhookWindowsHookEx(HHOOK hook);
QLOWIN_EXTERN_C QLOWIN_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam,
                                                  LPARAM lParam);

// Types a key into a window: the keyboard hooks see it first and may
// swallow it; otherwise the window gets WM_KEYDOWN and WM_KEYUP. Answers
// whether the key reached the window.
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinTypeKey(HWND window, UINT virtualKey);

// Dialog templates are data: controls in dialog units with class, id,
// style and text. An SS_ICON static names its icon resource in iconId.
typedef struct tagQlowinDialogItem {
    const char* className;
    WORD id;
    DWORD style;
    short x, y, cx, cy;
    const char* text;
    WORD iconId;
} QlowinDialogItem;

typedef struct tagQlowinDialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* title;
    const char* fontName;
    WORD fontSize;
    WORD itemCount;
    const QlowinDialogItem* items;
} QlowinDialogTemplate;

// Modal dialogs
QLOWIN_EXTERN_C QLOWIN_API INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName,
                                                   HWND owner, DLGPROC proc, LPARAM param);
QLOWIN_EXTERN_C QLOWIN_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance,
                                                           const QlowinDialogTemplate* dialog,
                                                           HWND owner, DLGPROC proc, LPARAM param);
QLOWIN_EXTERN_C QLOWIN_API BOOL EndDialog(HWND dialog, INT_PTR result);
QLOWIN_EXTERN_C QLOWIN_API HWND GetDlgItem(HWND dialog, int id);
QLOWIN_EXTERN_C QLOWIN_API int GetDlgCtrlID(HWND control);
QLOWIN_EXTERN_C QLOWIN_API UINT IsDlgButtonChecked(HWND dialog, int id);
QLOWIN_EXTERN_C QLOWIN_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QLOWIN_EXTERN_C QLOWIN_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
QLOWIN_EXTERN_C QLOWIN_API UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);

// A responder sees every modal dialog once it is initialised and acts on
// it as a user would (clicking buttons, sending system commands). Without
// one, a headless dialog is answered as if Escape was pressed.
typedef void (*QlowinDialogResponder)(HWND dialog, void* context);
QLOWIN_EXTERN_C QLOWIN_API void qlowinSetDialogResponder(QlowinDialogResponder responder,
                                                         void* context);
// Clicks a control of a dialog as the user would.
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinClickDlgButton(HWND dialog, int id);

// Modules and resources: a module is named by any address inside it, and
// its resources are data it registers when it loads.
QLOWIN_EXTERN_C QLOWIN_API HMODULE qlowinModuleFromAddress(const void* address);
QLOWIN_EXTERN_C QLOWIN_API void qlowinAddDialogResource(HMODULE module, WORD id,
                                                        const QlowinDialogTemplate* dialog);
QLOWIN_EXTERN_C QLOWIN_API void qlowinAddStringResource(HMODULE module, UINT id, const char* text);
QLOWIN_EXTERN_C QLOWIN_API void qlowinAddIconResource(HMODULE module, WORD id, int width,
                                                      int height, const uint32_t* pixels);
QLOWIN_EXTERN_C QLOWIN_API void qlowinRemoveModuleResources(HMODULE module);
QLOWIN_EXTERN_C QLOWIN_API int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size);
QLOWIN_EXTERN_C QLOWIN_API HICON LoadIconA(HINSTANCE instance, const char* name);
QLOWIN_EXTERN_C QLOWIN_API HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// The size of a loaded icon (0 when the handle names none).
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinIconSize(HICON icon, int* width, int* height);
