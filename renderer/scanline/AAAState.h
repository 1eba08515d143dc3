// The adaptive sampler of output modes 6, 7 and 8: the image is scanned on a
// grid of e + 1 points per pixel side (e = 2, 3, 4), neighbouring pixels
// sharing their border points. Each sub-line (grid row) gets at most one
// colour sample per point covered; within one output pixel a point may take
// the colour already shaded for the same surface when the contrast around it
// is low. When e + 1 rows are complete, each pixel is filtered from its
// (e + 1) x (e + 1) points with a fixed kernel and composited into the row
// with its coverage.
//
// Invariants: the state is all zero (inactive) for every other mode; the
// ring holds kernelRows rows of gridWidth points, ring row 0 being the row a
// block shares with the block before it; records[0] are the sample records
// of the output row being built, records[1] those of the next one.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/scanline/SpanInterp.h"
#include "renderer/system/ZvStatus.h"

struct OutputSpec;
struct Proc;
struct ShdrContext;

// State flags.
constexpr int32_t AAA_ACTIVE = 0x1;
constexpr int32_t AAA_REUSE = 0x2;
constexpr int32_t AAA_SHOW_COUNTS = 0x4;      // from renderer option flag 0x100
constexpr int32_t AAA_NO_FLAT_CONTRAST = 0x8; // from renderer option flag 0x200
constexpr int32_t AAA_CROP = 0x10;

constexpr int32_t AAA_OPTION_SHOW_COUNTS = 0x100;
constexpr int32_t AAA_OPTION_NO_FLAT_CONTRAST = 0x200;
constexpr int32_t AAA_MAX_KERNEL = 5;
constexpr float kAAADefaultTolerance = 0.01f;

// The sample a pixel's points may share: the surface procedure and the
// surface id of the span it was shaded on, its colour pair, and how many
// samples the pixel stored.
struct PixelSampleRecord {
    Proc* proc;
    int32_t surfaceId;
    float pair[8]; // colour, then transmission
    int32_t count;
};

// The shading context's set-up that the adaptive drawing calls of a frame
// share: the context, the span layout and value count it was sized for, the
// context's layout flags and extra arrays right after, and where a span's
// values go. A context's named arrays never move once made, so the set-up
// holds while the context shows the same flags and extras (sizing it again
// would change nothing); a null context marks none.
struct AAAShadingSetUp {
    const ShdrContext* context;
    int32_t layout;
    int32_t n;
    int32_t contextFlags;
    const float* extras;
    int32_t extraCount;
    SpanTargets targets;
};

struct AAAState {
    int32_t kernelRows; // e + 1
    int32_t overlap;    // b: 1
    int32_t step;       // e
    int32_t width;      // W pixels
    int32_t height;     // H pixels
    int32_t gridWidth;  // W e + b
    int32_t gridHeight; // H e + b
    int32_t ring;       // the current ring row
    int32_t linesDone;
    int32_t firstPending; // the current row has no first column yet
    int32_t firstColumn[AAA_MAX_KERNEL];
    int32_t lastColumn[AAA_MAX_KERNEL];
    float* colors[AAA_MAX_KERNEL];    // RGBA per point
    float* coverages[AAA_MAX_KERNEL]; // per point
    float* weights[AAA_MAX_KERNEL];   // latest partial contribution per point
    float* pixelColors;               // RGBA per pixel
    float* pixelCoverages;
    PixelSampleRecord* records[2]; // W + 1 each
    int32_t flags;
    float tolerance;
    int32_t cropPixelLeft, cropPixelRight; // pixel columns, right inclusive
    int32_t cropGridLeft, cropGridRight;   // grid columns
    AAAShadingSetUp setUp;                 // dropped at each frame's start
};

// Mode 6 to 8 state for the output record and the renderer's option flags;
// other modes leave it zero and answer 0. NO_MEMORY with nothing kept.
ZvStatus aaaInit(AAAState* state, const OutputSpec* outSpec, int32_t optionFlags, float tolerance);
void aaaFree(AAAState* state);

// A frame starts on an empty ring: no rows, no samples, no first block done.
void aaaStartFrame(AAAState* state);

// The kernel weight of point (row, column) of a pixel, and the kernels' sums.
int32_t aaaKernelWeight(int32_t kernelRows, int32_t row, int32_t column);

// The palette of sample counts (0 to 6 and more).
extern const float kSampleCountPalette[7][4];

// One covered point of an interval: its column, the sample position (grid
// units), what its coverage grows by, and whether it is wholly covered.
struct AAACoveredPoint {
    int32_t column;
    float sampleX;
    float coverage;
    bool inner;
};

// The points an interval [x0, x1) of the current row covers (grid units),
// at most max; answers their number. Partial cells take their sample at the
// cell centre when the interval holds it, else inside the interval: at its
// start, at its end for a trailing cell, or at its middle for an interval
// that lies in the left half of one cell.
int32_t aaaCoverage(const AAAState* state, float x0, float x1, AAACoveredPoint* points,
                    int32_t max);

// A point's colour: stored for an inner point, added with its coverage for
// a partial one; the row's first and last columns follow.
// (Asked at every point, so inline.)
inline void aaaAddPoint(AAAState* state, const AAACoveredPoint& point, const float* color) {
    const int32_t r = state->ring;
    const int32_t k = point.column;
    float* to = state->colors[r] + 4 * k;
    if (point.inner) {
        std::memcpy(to, color, 4 * sizeof(float));
        state->coverages[r][k] = 1.0f;
        state->weights[r][k] = 1.0f;
    } else {
        for (int i = 0; i < 4; ++i)
            to[i] += point.coverage * color[i];
        state->coverages[r][k] += point.coverage;
        state->weights[r][k] = point.coverage;
    }
    if (state->firstColumn[r] < 0 || k < state->firstColumn[r]) state->firstColumn[r] = k;
    state->firstPending = 0;
    if (k > state->lastColumn[r]) state->lastColumn[r] = k;
}

// The record of column k's pixel when it may stand for a new sample of the
// surface (procedure and id) at column k of the current row; null when the
// point is shaded anew. rayTraced spans always take the contrast test.
const PixelSampleRecord* aaaReuseSample(const AAAState* state, int32_t k, const Proc* proc,
                                        int32_t surfaceId, bool rayTraced);

// The parts of that test: the record of column k's pixel when it holds a
// sample of the surface; whether a span must also pass the contrast test;
// and whether the three points above column k and the one to its left are
// within the tolerance (the same for every span of the point's stack).
// (The first two are asked at every point, so they are inline.)
inline int32_t aaaPixelOf(const AAAState* state, int32_t k) {
    // (k - b) / e, border columns belonging to the left pixel.
    const int32_t p = (k - state->overlap) / state->step;
    return p < 0 ? 0 : p;
}

inline const PixelSampleRecord* aaaPixelSample(const AAAState* state, int32_t k, const Proc* proc,
                                               int32_t surfaceId) {
    if ((state->flags & AAA_REUSE) == 0 || k < 0 || k >= state->gridWidth) return nullptr;
    const PixelSampleRecord* rec = &state->records[0][aaaPixelOf(state, k)];
    if (rec->count == 0 || rec->proc != proc || rec->surfaceId != surfaceId) return nullptr;
    return rec;
}

inline bool aaaNeedsContrast(const AAAState* state, bool rayTraced) {
    return rayTraced || (state->flags & AAA_NO_FLAT_CONTRAST) == 0;
}

bool aaaLowContrast(const AAAState* state, int32_t k);

// Records a shaded sample for column k's pixel, for the neighbour pixel that
// shares a border column and for the next output row on the block's last row.
void aaaStoreSample(AAAState* state, int32_t k, Proc* proc, int32_t surfaceId, const float* pair);

// The end of a sub-line: partly covered points are scaled back to full
// colour; when a block of rows is complete, its pixels are filtered and
// written into row (4 bytes per pixel; null writes nothing).
void aaaFlushLine(AAAState* state, unsigned char* row);

// Composites W premultiplied pixel colours with their coverages into row.
void aaaToBytes(const float* colors, const float* coverages, unsigned char* row, int32_t width);
