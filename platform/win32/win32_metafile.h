// GDI: enhanced metafiles held as their bytes, read and enumerated record by
// record.
#pragma once

#include "platform/win32/win32_types.h"

// Record types
#define EMR_HEADER 1
#define EMR_POLYGON 3
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_EOF 14
#define EMR_SETMAPMODE 17
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_MOVETOEX 27
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_PIE 47
#define EMR_CREATEPALETTE 49
#define EMR_LINETO 54
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYGON16 86
#define EMR_POLYPOLYGON16 91
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95

#define ENHMETA_SIGNATURE 0x464D4520u

typedef RECT RECTL;
typedef SIZE SIZEL;

// The header record, the first record of every metafile. A header record
// may be shorter (88 bytes up to szlMillimeters, 100 up to bOpenGL).
typedef struct tagENHMETAHEADER {
    DWORD iType; // EMR_HEADER
    DWORD nSize; // bytes of the header record
    RECTL rclBounds;
    RECTL rclFrame;
    DWORD dSignature; // ENHMETA_SIGNATURE
    DWORD nVersion;
    DWORD nBytes; // bytes of the whole metafile
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
} ENHMETAHEADER;

typedef struct tagENHMETARECORD {
    DWORD iType;
    DWORD nSize; // bytes of the record, these two words included
    DWORD dParm[1];
} ENHMETARECORD;

typedef struct tagHANDLETABLE {
    HGDIOBJ objectHandle[1];
} HANDLETABLE;

// Called for each record in order; answering 0 stops the enumeration.
typedef int (*ENHMFENUMPROC)(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record,
                             int handleCount, LPARAM data);

// A metafile that owns a copy of the bytes; 0 when they are not a sound
// metafile (header, and every record's size within the bytes, ending with
// an EMR_EOF record).
QLOWIN_EXTERN_C QLOWIN_API HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bits);
QLOWIN_EXTERN_C QLOWIN_API HENHMETAFILE GetEnhMetaFileA(const char* fileName);
// The metafile's size with a null buffer; else the bytes copied (at most size).
QLOWIN_EXTERN_C QLOWIN_API UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* bits);
// The header record's size with a null buffer; else the bytes copied.
QLOWIN_EXTERN_C QLOWIN_API UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size,
                                                     ENHMETAHEADER* header);
// Hands every record to the callback, with a handle table of the header's
// handle count whose first entry is the metafile; TRUE when all were handed
// on, FALSE when the callback stopped it or nothing could be enumerated.
QLOWIN_EXTERN_C QLOWIN_API BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC proc,
                                                void* data, const RECT* rect);
QLOWIN_EXTERN_C QLOWIN_API BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
