// GDI: fonts matched to the installed fonts, text metrics, character widths
// and glyph outlines in the native polygon form.
// Defined in gdi_font.cpp and gdi_glyph.cpp.
#pragma once

#include "platform/win32/win32_types.h"

#define LF_FACESIZE 32

// Weights
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

// Character sets
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2

// Output precisions
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8

// Pitch and family
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// Text metric pitch bits (TMPF_FIXED_PITCH set means a variable pitch)
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

// Glyph outline formats and record types
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

typedef struct tagLOGFONTA {
    LONG lfHeight; // below 0: character height; above 0: cell height
    LONG lfWidth;  // average character width, 0 for the font's own
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONTA;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA;

// A 16.16 fixed-point number: the fraction, then the signed integer part.
typedef struct _FIXED {
    WORD fract;
    short value;
} FIXED;

// The transform of an outline: x' = x eM11 + y eM21, y' = x eM12 + y eM22.
typedef struct _MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
} MAT2;

typedef struct tagPOINTFX {
    FIXED x;
    FIXED y;
} POINTFX;

// A native outline is a run of polygons, each a header followed by curve
// records up to cb bytes; the points are in pixels of the font's size, y up,
// the origin on the baseline, and each polygon ends at its start point.
typedef struct tagTTPOLYGONHEADER {
    DWORD cb;     // bytes of the polygon, header included
    DWORD dwType; // TT_POLYGON_TYPE
    POINTFX pfxStart;
} TTPOLYGONHEADER;

typedef struct tagTTPOLYCURVE {
    WORD wType; // TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE
    WORD cpfx;  // points that follow
    POINTFX apfx[1];
} TTPOLYCURVE;

typedef struct _GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin; // upper-left corner of the black box, y up
    short gmCellIncX;
    short gmCellIncY;
} GLYPHMETRICS;

// Matches the description to an installed font; 0 when none can be had.
QLOWIN_EXTERN_C QLOWIN_API HFONT CreateFontIndirectA(const LOGFONTA* font);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);
// Copies the family name of the selected font; answers the characters copied
// with the terminating zero (the length needed when the buffer is null).
QLOWIN_EXTERN_C QLOWIN_API int GetTextFaceA(HDC dc, int count, char* name);
// GGO_NATIVE with a null buffer or a zero size answers the bytes needed; a
// character without outline (a blank) answers 0; GDI_ERROR when the DC's font
// has no outlines, the glyph cannot be had or the buffer is too small.
QLOWIN_EXTERN_C QLOWIN_API DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format,
                                                  GLYPHMETRICS* metrics, DWORD bufferSize,
                                                  void* buffer, const MAT2* transform);
// Makes a font file available to later font matching; answers the faces added.
QLOWIN_EXTERN_C QLOWIN_API int AddFontResourceA(const char* fileName);
