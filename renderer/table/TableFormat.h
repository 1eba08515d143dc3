// File-backed tables: the operations a file format installs, the thirteen
// formats, detection of an existing file's format, opening an existing file
// into a table, and the file helpers every format shares.
// Defined in BMPHeader.cpp, DetectFormat.cpp, OpenTable.cpp, OwnFile.cpp, PixFormat.cpp,
// TGAHeader.cpp, TableFormats.cpp and TblFileUtil.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"

struct FileStream;

// File format indexes.
constexpr int32_t FMT_OWN_RUNS = 0;    // own file, type 11
constexpr int32_t FMT_OWN_RGBA = 1;    // type 2 (also 21)
constexpr int32_t FMT_OWN_MIP = 2;     // type 22
constexpr int32_t FMT_OWN_MIP28 = 3;   // type 28
constexpr int32_t FMT_OWN_BUMP = 4;    // type 29
constexpr int32_t FMT_OWN_BYTES1D = 5; // type 24
constexpr int32_t FMT_OWN_RGBA1D = 6;  // type 23
constexpr int32_t FMT_OWN_DEPTH = 7;   // type 30
constexpr int32_t FMT_BMP = 8;
constexpr int32_t FMT_TGA = 9;
constexpr int32_t FMT_GIF = 10;
constexpr int32_t FMT_TIFF = 11;
constexpr int32_t FMT_PIX = 12;

// Mode bits of open and openTableFile.
constexpr int32_t TBL_MODE_READ = 0x01;
constexpr int32_t TBL_MODE_WRITE = 0x02;
constexpr int32_t TBL_MODE_READ_WRITE = 0x04;
constexpr int32_t TBL_MODE_TRUNCATE = 0x08;
constexpr int32_t TBL_MODE_CREATE = 0x10;
constexpr int32_t TBL_MODE_EXCLUSIVE = 0x20;
constexpr int32_t TBL_MODE_OPENED = 0x8000; // ignored by the mapping

// Stores the seven operations of a format in the table; answers 0.
ZvStatus registerTableFormat(Table* table, ReadRowsProc readRows, WriteRowsProc writeRows,
                             TableOpProc finish, TableOpenProc open, TableOpProc readHeader,
                             TableOpProc writeHeader, TableOpProc close);

// Install procedures of the placeholders GIF and TIFF: NOT_SUPPORTED.
ZvStatus installGIFFormat(Table* table);
ZvStatus installTIFFFormat(Table* table);

// Install procedures of the own file, BMP, TGA and PIX formats.
ZvStatus installOwnFormat(Table* table);
ZvStatus installBMPFormat(Table* table);
ZvStatus installTGAFormat(Table* table);
ZvStatus installPIXFormat(Table* table);

// Detect procedures: the own file by its type code, BMP by "BM", TGA by its name.
int32_t detectBMPFormat(const char* searchPath, const char* fileName);
int32_t detectTGAFormat(const char* searchPath, const char* fileName);
int32_t detectNoFormat(const char* searchPath, const char* fileName);

// The format of a file: a "format" option, the detect procedures of PIX down
// to BMP, then the own header.
ZvStatus detectFormat(const char* searchPath, const char* fileName, TableContext* context,
                      int32_t* format, const char* options);

// The own-file type code of the file's header, or -1.
int32_t sniffOwnHeader(const char* searchPath, const char* fileName);

// The format index of an own-file type code, or -1.
int32_t ownFormatOfType(int32_t typeCode);

// Opens an existing file into a file-backed table made by newTable.
ZvStatus OpenTable(Table* table, int32_t dataType, const char* searchPath, const char* fileName,
                   int32_t mode, const char* options);

// Opens a file by its name, then in each directory of the search path; a
// create opens the name alone. The name "-" is a file like any other here.
ZvStatus openTableFile(const char* fileName, int32_t mode, const char* searchPath, int32_t* fd);

// Positioning of a format's file around its row stream.
ZvStatus seekForRead(int32_t fd, FileStream* stream, int64_t offset);
ZvStatus seekForWrite(int32_t fd, FileStream* stream, int64_t offset);
