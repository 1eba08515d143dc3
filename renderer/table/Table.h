// The texture table: the renderer's one image object, held in memory or backed
// by an image file that is read and written row by row.
// Defined in CreateTable.cpp, MipMap.cpp, Table.cpp, TableAttributes.cpp and TableMemory.cpp.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct Table;
struct TableContext;

// Flag bits of a table.
constexpr uint32_t TBL_RUNS = 0x1;
constexpr uint32_t TBL_BOTTOM_UP = 0x2;
constexpr uint32_t TBL_SEQ_READ = 0x4;
constexpr uint32_t TBL_SEQ_WRITE = 0x8;
constexpr uint32_t TBL_REPEAT = 0x100;
constexpr uint32_t TBL_MIPPED = 0x200;
constexpr uint32_t TBL_VECTOR = 0x400;
constexpr uint32_t TBL_CLAMP = 0x800;
constexpr uint32_t TBL_MIRROR_U = 0x1000;
constexpr uint32_t TBL_MIRROR_V = 0x2000;
constexpr uint32_t TBL_NO_ALPHA = 0x10000;
constexpr uint32_t TBL_ALPHA_FROM_COLOR = 0x20000;
constexpr uint32_t TBL_SWAPPED = 0x1000000;
constexpr uint32_t TBL_TOP_DOWN = 0x2000000;
constexpr uint32_t TBL_ROWS_WRITTEN = 0x4000000;
constexpr uint32_t TBL_CUBE_ENV = 0x8000000;

// Data types (element kinds); codes without a name have no reader, writer or sampler.
constexpr int32_t TD_RGBA8 = 0;
constexpr int32_t TD_SBRUN = 2;
constexpr int32_t TD_BYTE = 3;
constexpr int32_t TD_BUMP = 8;
constexpr int32_t TD_DEPTH = 10;
constexpr int32_t TD_RGB8 = 11;
constexpr int32_t TD_COUNT = 12;

// Memory organisations: the `format` of a memory table.
constexpr int32_t ORG_1D = 100;
constexpr int32_t ORG_2D = 101;
constexpr int32_t ORG_3D = 102;
constexpr int32_t ORG_MIPMAP = 103;
constexpr int32_t ORG_DEPTH = 104;

// Access kinds of a table.
constexpr int32_t TABLE_IN_MEMORY = 0;
constexpr int32_t TABLE_FILE_MODE1 = 1; // a file mode whose row operations are not supported
constexpr int32_t TABLE_IN_FILE = 2;

// Sampling kinds.
constexpr int32_t SAMPLE_NONE = -1;
constexpr int32_t SAMPLE_PROC = 0;
constexpr int32_t SAMPLE_POINT = 1;
constexpr int32_t SAMPLE_BILINEAR = 2;
constexpr int32_t SAMPLE_MIPMAP = 3;

constexpr int32_t MIP_MAX_LEVELS = 15;

// A position of a row transfer; y is ignored by one-dimensional tables.
struct RowPos {
    int32_t x;
    int32_t y;
};

// One level of a mip pyramid: its size and the byte offset of its first texel.
struct MipLevel {
    int16_t width;
    int16_t height;
    int32_t offset;
};

// The in-memory level directory of a mipped table.
struct MipInfo {
    int16_t levelCount;
    int16_t baseMinDim;
    int32_t biasFixed; // 16.16 fixed point
    int32_t totalBytes;
    MipLevel levels[MIP_MAX_LEVELS];
    int32_t currentLevel;
    float bias;
};

// The depth block of a shadow depth map.
struct DepthInfo {
    float nearDistance;
    float farDistance;
    float smallestDepth;
    float largestDepth;
    int32_t windowX;
    int32_t windowY;
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t minX;
    int32_t maxX;
    int32_t minY;
    int32_t maxY;
    float viewSize;
    float eye[3];
};
static_assert(sizeof(DepthInfo) == 64, "the depth block is 64 bytes");

// Row transfers: count elements from the position on, into or out of the buffer.
using ReadRowsProc = ZvStatus (*)(Table* table, const RowPos* position, int32_t count,
                                  int32_t* delivered, void* buffer);
using WriteRowsProc = ZvStatus (*)(Table* table, const RowPos* position, int32_t count,
                                   int32_t* taken, const void* buffer);
// Samplers: one coordinate pair (or a batch of them) into colours or slopes.
using SampleProc = ZvStatus (*)(Table* table, const float* uv, const void* extra, void* out);
using VectorSampleProc = int32_t (*)(Table* table, const float* uv, const float* lod, void* out,
                                     int32_t count);
// Format operations.
using TableOpProc = ZvStatus (*)(Table* table);
using TableOpenProc = ZvStatus (*)(Table* table, const char* searchPath, const char* fileName,
                                   int32_t mode, const char* options);

struct Table {
    ObjectHeader header; // destroy = destroyTable
    uint32_t flags;
    int32_t format; // file format 0 to 12, organisation 100 to 104, -1 until set up
    char* name;     // owned, or null
    int32_t lastDim;
    int32_t resolution[3];
    int32_t aspect[3];
    int32_t sampleType;
    void* formatExtra; // MipInfo of a mipped table, DepthInfo of a depth map
    int32_t access;
    int32_t* runIndex; // owned row index of a memory run-length table
    int32_t dataType;
    int32_t texelSize;
    void* formatState;   // owned by the format (freed by its close)
    unsigned char* data; // owned texel memory of a memory table
    TableContext* context;
    ReadRowsProc getRows;
    WriteRowsProc putRows;
    SampleProc sample;
    VectorSampleProc vectorSample;
    ReadRowsProc readRows;
    WriteRowsProc writeRows;
    TableOpProc finish;
    TableOpenProc open;
    TableOpProc readHeader;
    TableOpProc writeHeader;
    TableOpProc close;
};

// A table failure: the code with the table module's category.
constexpr ZvStatus tableStatus(ZvStatus code) {
    return code == 0 ? 0 : (code | TABLE_ERROR);
}

// Life of a table.
ZvStatus newTable(Table** table, TableContext* context, int32_t access);
ZvStatus releaseTable(Table* table);
ZvStatus destroyTable(Table* table);
ZvStatus finishTableRows(Table* table);
ZvStatus flushTable(Table* table);

// Set-up of a table made by newTable, and its texel memory.
ZvStatus createTable(Table* table, int32_t dataType, const int32_t* resolution, int32_t format,
                     const char* fileName, int32_t mode, const char* options);
ZvStatus initTable(Table* table);

// Attributes.
ZvStatus setTableResolution(Table* table, const int32_t* values);
ZvStatus getTableResolution(const Table* table, int32_t* values);
ZvStatus setTableAspect(Table* table, const int32_t* values);
ZvStatus getTableAspect(const Table* table, int32_t* values);
ZvStatus getLevelResolution(const Table* table, int32_t* widthHeight);
ZvStatus getTableLevel(const Table* table, int32_t* level);
ZvStatus setTableLevel(Table* table, int32_t level);
ZvStatus getTableBias(const Table* table, float* bias);
ZvStatus setTableBias(Table* table, float bias);
ZvStatus getTableName(const Table* table, char* buffer, int32_t size);
ZvStatus setTableName(Table* table, const char* text);

// The directory of a mipped table, or null.
MipInfo* tableMipInfo(const Table* table);

// Mip pyramid memory and state.
ZvStatus allocMipData(Table* table);
ZvStatus freeMipData(Table* table);
void initMipState(MipInfo* mip);

// The byte size of the texel memory of a memory table (0 when there is none).
int64_t tableDataBytes(const Table* table);
