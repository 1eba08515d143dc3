// The output descriptor: the operations and buffers through which the scan
// turns visible spans into the pixels of one output row at a time, the sizing
// of its sub-line grid per output mode, the crop window, the run builders of
// output modes 1 to 5 and the compositing of float colours into the row.
//
// Invariant: width and height are the internal raster (sub-columns and
// sub-lines); lastColumn and lastRow are the image's own (pixels). In modes
// 3 and 4 the first accumulation set exists, in mode 5 both; every other
// mode holds none.
#pragma once

#include <cstdint>

#include "renderer/core/Renderer.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct OutputDesc;
struct OutputSpec;
struct Prim;
struct Skeleton;
struct Span;

// What one stretch of a line contributes: its colour, what it lets through
// from behind and its width in 16.16 pixels.
struct ShadedRun {
    float color[4];    // R, G, B, A
    float transmit[4]; // R, G, B, A
    int32_t width;
};

// The state of the run builders; every builder's begin clears it.
struct RunBuilderState {
    float accumulator[4]; // the partly covered pixel so far
    int16_t line;         // the line of the runs so far, -1 after begin
    int16_t offset;       // x offset in the row in pixels
    int16_t fullPixels;   // whole pixels of the current run
    float coverage[17];   // entry i is i / 16
    float partial[4];     // the last partial pixel written
    int32_t subLine;      // the vertical builders' sub-line, -1 after begin
    int32_t column;       // their column position
    int32_t boundary;     // mode 4: the sub-line is a row boundary
    int32_t column2;      // mode 5: the second set's column position
    int32_t top, bottom;  // mode 5: the sub-line lies in the top or the bottom margin
    int32_t toggle;       // mode 5: the two sets have swapped roles
};

// One accumulation set: per column the summed colour of the run that starts
// there and that run's length in pixels.
struct AccumSet {
    float* alpha;
    float* blue;
    float* green;
    float* red;
    uint16_t* length;
};

using StartFrameOp = ZvStatus (*)(Skeleton* skeleton);
using ScanLineOp = ZvStatus (*)(Renderer* renderer, OutputDesc* desc);
using EndFrameOp = ZvStatus (*)(Skeleton* skeleton);
using StartVisibleOp = ZvStatus (*)(Skeleton* skeleton);
using AddSpanOp = ZvStatus (*)(Renderer* renderer, OutputDesc* desc, Span* span, Prim* prim);
using FlushLineOp = ZvStatus (*)(Renderer* renderer, OutputDesc* desc);
using EndVisibleOp = void (*)(Skeleton* skeleton);
using BeginRunsOp = ZvStatus (*)(RunBuilderState* state);
using EmitRunOp = void (*)(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line,
                           int32_t x0, int32_t x1);
using EndRunsOp = void (*)(Skeleton* skeleton);
using DrawVisibleOp = ZvStatus (*)(Renderer* renderer, OutputDesc* desc, Span* front, int32_t x0,
                                   int32_t x1);
using OpenOutputOp = ZvStatus (*)(Skeleton* skeleton);
using CloseOutputOp = void (*)(Skeleton* skeleton);

struct OutputDesc {
    ObjectHeader header; // destroy = destroyOutputDesc
    int32_t reserved;
    int16_t width;  // sub-columns
    int16_t height; // sub-lines
    float pixelAspectX;
    float pixelAspectY;
    int16_t firstColumn; // 0
    int16_t firstRow;    // 0
    int16_t lastColumn;  // image width - 1
    int16_t lastRow;     // image height - 1
    int16_t outputMode;
    StartFrameOp startFrame;
    ScanLineOp scanLine;
    EndFrameOp endFrame;
    StartVisibleOp startVisible;
    AddSpanOp addSpan;
    FlushLineOp flushLine;
    EndVisibleOp endVisible;
    BeginRunsOp beginRuns;
    EmitRunOp emitRun;
    EndRunsOp endRuns;
    DrawVisibleOp drawVisible;
    CombineProc combineRuns;
    unsigned char** rowBuffer;
    AccumSet sets[2];
    OpenOutputOp openOutput;
    CloseOutputOp closeOutput;
    // The crop window's left and right edges in 16.16 sub-columns, and
    // whether there is one (OUTPUT_CROP in the output record at set-up).
    int32_t cropEdgeLeft;
    int32_t cropEdgeRight;
    int32_t cropped;
};

// Widest sub-column grid and tallest sub-line grid the scan can address: x
// steps of up to four times the width in 16.16 must fit 32 bits, and the
// Y-sort list counts its buckets in 16 bits.
constexpr int32_t OUTPUT_MAX_GRID_WIDTH = 8191;
constexpr int32_t OUTPUT_MAX_GRID_HEIGHT = 32767;

// Fills an OutputDesc whose record the caller made: INVALID_CROP_WINDOW for
// a crop that does not fit the image, INVALID_ARGUMENT for a grid the scan
// cannot address, INVALID_FILTER_TYPE for a mode outside 1..8, NO_MEMORY for
// the accumulation buffers; the crop values go into the renderer and the
// scaled ones back into the output record. On failure the caller releases the record.
ZvStatus newOutputDesc(OutputDesc* desc, OutputSpec* outSpec, Renderer* renderer, int32_t flags);

// A counted OutputDesc (no holder yet) made and filled by newOutputDesc; on
// failure nothing is left and *desc is null.
ZvStatus createOutputDesc(OutputSpec* outSpec, Renderer* renderer, int32_t flags,
                          OutputDesc** desc);

// Frees the accumulation buffers that exist.
void freeOutputBuffers(OutputDesc* desc);

// The destroy procedure: the buffers, then the record.
ZvStatus destroyOutputDesc(ObjectHeader* record);

// The defaults of modes 1 to 5: the shading run arrays and batch, then
// startRuns; NO_MEMORY with nothing kept. closeOutput undoes it.
ZvStatus openOutput(Skeleton* skeleton);
void closeOutput(Skeleton* skeleton);

// The start and end of a frame's runs.
void startRuns(Skeleton* skeleton);
void finishRuns(Skeleton* skeleton);

// Emits n consecutive runs of the current line from x (16.16), background
// over any gap since the last run and outside the crop window's columns.
void emitRuns(Skeleton* skeleton, OutputDesc* desc, int32_t n, int32_t x, const ShadedRun* runs);

// Background up to the right edge of the line, and the next line starts at 0.
void finishRunLine(Skeleton* skeleton, OutputDesc* desc);

// Writes n pixels of a premultiplied colour from row on: opaque colours
// replace, others composite over what the row holds; channels saturate.
void outputRun(unsigned char* row, const float* color, int32_t n);

// The run builders of modes 1 to 5 (begin clears the state; end does nothing).
ZvStatus beginRunsDefault(RunBuilderState* state);
void bldRunNHNV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1);
void bldRunAHNV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1);
void bldRunAHSV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1);
void bldRun3(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
             int32_t x1);
void bldRun4(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
             int32_t x1);
