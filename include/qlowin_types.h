/* Basic types and handles of the Win32 layer, shared by the layer and the
 * public headers (korvor20.h) so a host needs nothing beyond include/.
 *
 * Platform handles (windows, device contexts, pens, fonts, global memory,
 * file mappings) are 32-bit values issued by the layer, so records that
 * hold them keep their sizes. Message parameters and results are
 * pointer-sized, because some messages carry addresses. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(QLOWIN_BUILD)
#define QLOWIN_API __attribute__((visibility("default")))
#else
#define QLOWIN_API
#endif

#ifdef __cplusplus
#define QLOWIN_EXTERN_C extern "C"
#else
#define QLOWIN_EXTERN_C
#endif

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A handle is a 32-bit number issued by the layer; 0 is no handle. */
typedef uint32_t QLOWIN_HANDLE;
typedef QLOWIN_HANDLE HANDLE;
typedef QLOWIN_HANDLE HWND;
typedef QLOWIN_HANDLE HDC;
typedef QLOWIN_HANDLE HGDIOBJ;
typedef QLOWIN_HANDLE HPEN;
typedef QLOWIN_HANDLE HBRUSH;
typedef QLOWIN_HANDLE HBITMAP;
typedef QLOWIN_HANDLE HFONT;
typedef QLOWIN_HANDLE HGLOBAL;
typedef QLOWIN_HANDLE HINSTANCE;
typedef QLOWIN_HANDLE HMODULE;
typedef QLOWIN_HANDLE HHOOK;
typedef QLOWIN_HANDLE HENHMETAFILE;
typedef QLOWIN_HANDLE HICON;
typedef QLOWIN_HANDLE HMENU;
typedef QLOWIN_HANDLE HKEY;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
