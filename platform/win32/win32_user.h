// USER: message boxes, system metrics and (as callers need them) windows.
// Defined in messagebox.cpp and system_metrics.cpp.
#pragma once

#include "platform/win32/win32_types.h"

// Message box styles and answers
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONINFORMATION 0x00000040u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// System metrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_DBCSENABLED 42

#define WM_USER 0x0400

// Shows a message box. Headless: the caption and text go to standard error
// and the answer is IDOK, unless a responder is installed.
QLOWIN_EXTERN_C QLOWIN_API int MessageBoxA(HWND owner, const char* text, const char* caption,
                                           UINT type);

// A responder sees every message box and gives its answer (tests use it).
typedef int (*QlowinMessageBoxResponder)(HWND owner, const char* text, const char* caption,
                                         UINT type, void* context);
QLOWIN_EXTERN_C QLOWIN_API void qlowinSetMessageBoxResponder(QlowinMessageBoxResponder responder,
                                                             void* context);

QLOWIN_EXTERN_C QLOWIN_API int GetSystemMetrics(int index);

// The headless screen's size in pixels (1024 x 768 unless set).
QLOWIN_EXTERN_C QLOWIN_API void qlowinSetScreenSize(int width, int height);

// Double-byte character sets: off here, so SM_DBCSENABLED answers 0 and no
// byte leads a pair. The test switch turns on a Shift-JIS code page (lead
// bytes 0x81 to 0x9F and 0xE0 to 0xFC). Defined in dbcs.cpp.
QLOWIN_EXTERN_C QLOWIN_API BOOL IsDBCSLeadByte(BYTE byte);
QLOWIN_EXTERN_C QLOWIN_API void qlowinSetDoubleByte(int enabled);
QLOWIN_EXTERN_C QLOWIN_API int qlowinDoubleByte(void);
