/* The startup-guide library: shows a host's help-based guide (the Orientar)
 * in the help viewer's process as a companion window beside the host's main
 * window, keeps the two in step, and remembers whether to show it next time.
 *
 * Exports answer 16-bit statuses. Records given by the host are C structs
 * with the fields in their documented order; addresses are pointers. The
 * record shared by the host and the help viewer lives in a named mapping
 * and is 23 little-endian 32-bit words at the offsets below.
 *
 * Settings: the DWORD SuppressOrientar under HKEY_CURRENT_USER (or the
 * host's root) and "Software\Korvatine\Shared Tools\Orientar" (or
 * KORVORTREGDBSUBKEY); the ini key SuppressOrientar in section "Orientar"
 * (or KORVORTINIFILESECTION) of the main profile (or KORVORTINIFILE). The
 * help viewer is the layer's program entry "winhlp32": the project's viewer,
 * korvor20/korvor_viewer in the folder of this library, unless
 * QLOWIN_PROGRAM_WINHLP32 names another program. */
#pragma once

#include "qlowin_types.h"

#if defined(KORVOR_BUILD)
#define KORVOR_API __attribute__((visibility("default")))
#else
#define KORVOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses */
#define KORVORT_OK 0x0000u
#define KORVORT_SUPPRESSED 0x0001u
#define KORVORT_NO_SHARED_MEMORY 0xFFFEu
#define KORVORT_FAILED 0xFFFFu

/* Notifications to the host window; lParam is always the user value. */
#define WM_GUIDE_STARTING 2025
#define WM_GUIDE_CLOSING 2026
#define WM_GUIDE_SIZING 2027
#define WM_GUIDE_EXITQUERY 2028
#define WM_GUIDE_SIGNAL 2029
#define WM_GUIDE_CLOSED 2030

/* GuideCreateInfo flags */
#define GUIDE_CREATE_SILENT 0x1u
#define GUIDE_CREATE_USE_INI 0x2u
#define GUIDE_CREATE_USE_REGISTRY 0x8u

typedef struct tagGuideCreateInfo {
    WORD size; /* never read */
    HWND hostWindow;
    DWORD userValue;
    DWORD flags;
    const char* helpFile; /* required */
    const char* iniFile;
    const char* iniSection;
    HKEY registryRoot; /* 0: the current user's key */
    const char* registrySubkey;
} GuideCreateInfo;

/* GuideExitInfo flags and dialog results */
#define GUIDE_EXIT_SILENT 0x1u
#define GUIDE_EXIT_SHOW_NEXT 0x1u /* result bit 0 */
#define GUIDE_EXIT_CANCELLED 0x4u /* result bit 2 */
#define GUIDE_EXIT_OK_SHOW 3
#define GUIDE_EXIT_OK_HIDE 2
#define GUIDE_EXIT_CANCEL_SHOW 5
#define GUIDE_EXIT_CANCEL_HIDE 4

typedef struct tagGuideExitInfo {
    WORD size; /* never read */
    HWND owner;
    const char* title;
    DWORD flags;
    DWORD result; /* in: bit 0 preselects "show"; out: the dialog's result */
    HINSTANCE templateModule;
    const char* templateName; /* a name or MAKEINTRESOURCEA number */
    DWORD reserved;
} GuideExitInfo;

/* Placement flags of korvortSize and korvortSizeToInches */
#define GUIDE_SIZE_SHOW 0x001u
#define GUIDE_SIZE_PLACE 0x002u
#define GUIDE_SIZE_PLACE_IF_MOVED 0x004u
#define GUIDE_SIZE_SCREEN 0x008u
#define GUIDE_SIZE_LEFT 0x020u
#define GUIDE_SIZE_RIGHT 0x080u
#define GUIDE_SIZE_TOP 0x100u
#define GUIDE_SIZE_BOTTOM 0x400u
#define GUIDE_SIZE_KEEP_SIZE 0x800u

/* The shared record "KORVORT<host process id in lower-case hex>" */
#define GUIDE_SHARED_SIZE 92
#define GUIDE_SHARED_HOST_WINDOW 0
#define GUIDE_SHARED_HOST_TRAP 4
#define GUIDE_SHARED_GUIDE_WINDOW 8
#define GUIDE_SHARED_GUIDE_TRAP 12
#define GUIDE_SHARED_HOST_THREAD 16
#define GUIDE_SHARED_GUIDE_THREAD 20
#define GUIDE_SHARED_HOST_PROCESS 24
#define GUIDE_SHARED_GUIDE_PROCESS 28
#define GUIDE_SHARED_CONNECTED 32
#define GUIDE_SHARED_KEYBOARD_HOOK 36
#define GUIDE_SHARED_HOST_CBT_HOOK 40
#define GUIDE_SHARED_GUIDE_CBT_HOOK 44
#define GUIDE_SHARED_POSITION 48
#define GUIDE_SHARED_USER_VALUE 52
#define GUIDE_SHARED_LEFT 56
#define GUIDE_SHARED_TOP 60
#define GUIDE_SHARED_RIGHT 64
#define GUIDE_SHARED_BOTTOM 68
#define GUIDE_SHARED_VISIBLE 72
#define GUIDE_SHARED_CREATE_FLAGS 76
#define GUIDE_SHARED_EXIT_IN_PROGRESS 80
#define GUIDE_SHARED_REGISTRY_ROOT 84 /* the host's registry root (0: current user) */
#define GUIDE_SHARED_MINIMISED_BY_HOST 88

/* The close dialog's resource and controls */
#define IDD_GUIDE_EXIT 24258
#define IDC_GUIDE_CANCEL 24259
#define IDC_GUIDE_SHOW_NEXT 24260
#define IDC_GUIDE_HIDE_NEXT 24261

KORVOR_API WORD korvortInit(HINSTANCE instance, DWORD reserved);
KORVOR_API WORD korvortCreate(const GuideCreateInfo* info);
KORVOR_API WORD korvortGetORT(DWORD reserved, HWND* guideWindow);
KORVOR_API WORD korvortGetController(DWORD reserved, HWND* hostWindow);
KORVOR_API WORD korvortSize(HWND hostWindow, LONG position, DWORD flags, LONG width, LONG height);
KORVOR_API WORD korvortDlgExit(GuideExitInfo* info);
KORVOR_API WORD korvortNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* reply);
KORVOR_API WORD korvortSizeToInches(HWND childWindow, LONG position, DWORD flags, LONG width,
                                    LONG height);
KORVOR_API WORD korvortDlgExitSimple(HWND window);
KORVOR_API WORD korvortSignal(DWORD reserved, DWORD code);
KORVOR_API LRESULT CatchHelpKBProc(int code, WPARAM wParam, LPARAM lParam);
KORVOR_API INT_PTR ExitDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#ifdef __cplusplus
}
#endif
