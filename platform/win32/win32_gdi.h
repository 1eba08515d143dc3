// GDI: device contexts over 32-bit pixel surfaces, pens and brushes, lines
// and rectangles, bitmap transfer and device capabilities.
//
// Every surface holds 32-bit pixels, one word per pixel with blue in the low
// byte, then green and red (the order of a 32-bit device-independent bitmap),
// rows top-down. Memory DCs draw into the bitmap selected into them; display
// DCs draw into the headless screen, whose size is the screen size of the
// system metrics at the time the DC is made.
// Defined in gdi_bitmap.cpp, gdi_caps.cpp, gdi_dc.cpp, gdi_dib.cpp, gdi_lines.cpp, gdi_pen.cpp and
// gdi_stock.cpp.
#pragma once

#include "platform/win32/win32_types.h"

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Object types (GetObjectType, GetCurrentObject)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10
#define OBJ_ENHMETAFILE 13

// Pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Raster operations
#define SRCCOPY 0x00CC0020u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Device capabilities
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHDIB 0x2000

// Device-independent bitmaps
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up; negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

// Device contexts
QLOWIN_EXTERN_C QLOWIN_API HDC CreateCompatibleDC(HDC dc);
// Only the driver "DISPLAY" is known; the other arguments are not read.
QLOWIN_EXTERN_C QLOWIN_API HDC CreateDCA(const char* driver, const char* device, const char* output,
                                         const void* initData);
QLOWIN_EXTERN_C QLOWIN_API BOOL DeleteDC(HDC dc);
QLOWIN_EXTERN_C QLOWIN_API int SaveDC(HDC dc);
QLOWIN_EXTERN_C QLOWIN_API BOOL RestoreDC(HDC dc, int savedDC);
QLOWIN_EXTERN_C QLOWIN_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
QLOWIN_EXTERN_C QLOWIN_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
QLOWIN_EXTERN_C QLOWIN_API BOOL DeleteObject(HGDIOBJ object);
QLOWIN_EXTERN_C QLOWIN_API HGDIOBJ GetStockObject(int index);
QLOWIN_EXTERN_C QLOWIN_API DWORD GetObjectType(HGDIOBJ object);
QLOWIN_EXTERN_C QLOWIN_API int GetDeviceCaps(HDC dc, int index);

// Pens and brushes
QLOWIN_EXTERN_C QLOWIN_API HPEN CreatePen(int style, int width, COLORREF color);
QLOWIN_EXTERN_C QLOWIN_API HBRUSH CreateSolidBrush(COLORREF color);
QLOWIN_EXTERN_C QLOWIN_API int SetBkMode(HDC dc, int mode);
QLOWIN_EXTERN_C QLOWIN_API COLORREF SetBkColor(HDC dc, COLORREF color);

// Lines and rectangles. A line runs from its start up to, not including, its
// end point, as the platform draws it; everything is clipped to the surface.
QLOWIN_EXTERN_C QLOWIN_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
QLOWIN_EXTERN_C QLOWIN_API BOOL LineTo(HDC dc, int x, int y);
QLOWIN_EXTERN_C QLOWIN_API BOOL Polyline(HDC dc, const POINT* points, int count);
QLOWIN_EXTERN_C QLOWIN_API BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts,
                                             DWORD polylineCount);
QLOWIN_EXTERN_C QLOWIN_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
QLOWIN_EXTERN_C QLOWIN_API COLORREF GetPixel(HDC dc, int x, int y);
QLOWIN_EXTERN_C QLOWIN_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Bitmaps and transfer. Bitmaps are always 32 bits per pixel, black when made.
QLOWIN_EXTERN_C QLOWIN_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
QLOWIN_EXTERN_C QLOWIN_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source,
                                       int sourceX, int sourceY, DWORD rop);
// Source coordinates of a bottom-up bitmap count from its bottom row, those
// of a top-down one from its top row; the bits hold the scan lines from
// startScan on (counted the same way). Answers the scan lines given, or 0.
QLOWIN_EXTERN_C QLOWIN_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height,
                                                 int sourceX, int sourceY, UINT startScan,
                                                 UINT lines, const void* bits,
                                                 const BITMAPINFO* info, UINT colorUse);
// Nearest-pixel scaling; negative extents mirror. Answers the source height,
// or 0 on failure.
QLOWIN_EXTERN_C QLOWIN_API int StretchDIBits(HDC dc, int x, int y, int width, int height,
                                             int sourceX, int sourceY, int sourceWidth,
                                             int sourceHeight, const void* bits,
                                             const BITMAPINFO* info, UINT colorUse, DWORD rop);

// A DC's pixels, for comparisons: 32-bit words as above, rows top-down and
// stride bytes apart. Valid until the DC's bitmap changes or is deleted.
typedef struct tagQLOWIN_SURFACE {
    uint32_t* pixels;
    int width;
    int height;
    int stride;
} QLOWIN_SURFACE;
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinGetDCSurface(HDC dc, QLOWIN_SURFACE* surface);

// Logical pixels per inch of every DC (96 unless set).
QLOWIN_EXTERN_C QLOWIN_API void qlowinSetLogPixels(int dotsPerInch);
