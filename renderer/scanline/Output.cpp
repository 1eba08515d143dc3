// The output descriptor, its run builders and the compositing into rows.
#include "renderer/scanline/Output.h"

#include <cstring>

#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/scanline/AAADrawSpans.h"
#include "renderer/scanline/DrawSpans.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/ShadeBatch.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Visible.h"
#include "renderer/system/ZbMemory.h"

// The put operations go inline into the coverage builder: one call a run
// is a fair part of a builder's cost.
#if defined(__GNUC__)
#define PUT_INLINE inline __attribute__((always_inline))
#else
#define PUT_INLINE inline
#endif

namespace {

// Turns the coloured runs of scan lines into 4-byte pixels, filtered as the output mode asks.
// newOutputDesc picks the run builder and the sub-line grid; emitRuns then feeds that builder from
// left to right, with gaps and cropped parts as transparent background. The builders gather
// partial pixels in the skeleton's run state, sum sub-lines in the descriptor's sets, and blend
// finished pixels into the row through outputRun. They count columns from the widths they receive,
// so startRuns must precede the first line, lines must come in falling order, and finishRunLine
// must complete each one.
const float kBackground[4] = {0.0f, 0.0f, 0.0f, 0.0f};

void closeNothing(Skeleton*) {}
// Modes 6 to 8 draw through aaaDrawSpans and have no use for the run state or the run builders.
ZvStatus beginNothing(RunBuilderState*) {
    return 0;
}
void emitNothing(OutputDesc*, Skeleton*, const float*, int32_t, int32_t, int32_t) {}

// Float to a byte: truncated, then negative values 0 and large ones 255.
int32_t toByte(float c) {
    const float v = c * 255.0f;
    // The negated test sends NaN to 0 as well. Both range tests precede the cast because a float
    // outside the integer range has no defined result. For example, 0.5 gives 127.5 and so 127.
    if (!(v >= 0.0f)) return 0;
    if (v >= 256.0f) return 255;
    const auto b = static_cast<int32_t>(v);
    return b > 255 ? 255 : b;
}

int32_t addClamped(int32_t a, int32_t b) {
    const int32_t s = a + b;
    return s > 255 ? 255 : s;
}

// The x offset restarts on every new line.
void followLine(RunBuilderState& s, int32_t line) {
    // Narrowed to match the 16-bit field in the state, whose start value of -1 makes the first
    // line count as new.
    const auto low = static_cast<int16_t>(line & 0xFFFF);
    if (low != s.line) {
        s.line = low;
        s.offset = 0;
    }
}

unsigned char* rowAt(const OutputDesc* desc, int32_t column) {
    // The descriptor holds the address of the row pointer, so the row can change from line to line
    // without touching the descriptor. While there is no row, writes are dropped.
    if (desc->rowBuffer == nullptr || *desc->rowBuffer == nullptr) return nullptr;
    return *desc->rowBuffer + 4 * static_cast<ptrdiff_t>(column);
}

void writeRow(const OutputDesc* desc, int32_t column, const float* color, int32_t n) {
    // A run that starts outside the row is dropped whole, while one that crosses the right edge is
    // cut there.
    if (n <= 0 || column < 0 || column >= desc->width) return;
    if (column + n > desc->width) n = desc->width - column;
    unsigned char* row = rowAt(desc, column);
    if (row != nullptr) outputRun(row, color, n);
}

// The vertical accumulation of modes 3 to 5: per run its summed colour and
// length, stored at the run's first column.
struct Accum {
    const OutputDesc* desc;
    const AccumSet& set;

    // A run's sums and length count at its first column only; what the columns behind it hold is
    // stale until a split or a new run writes them.
    void store(int32_t at, const float* c, float w, int32_t len) const {
        set.red[at] = c[0] * w;
        set.green[at] = c[1] * w;
        set.blue[at] = c[2] * w;
        set.alpha[at] = c[3] * w;
        set.length[at] = static_cast<uint16_t>(len);
    }

    // Adds n pixels of w x colour from the column on, splitting the run that
    // reaches past the end. A column that holds no run yet starts one.
    void add(int32_t column, const float* c, float w, int32_t n) const {
        const int32_t width = desc->width;
        // The column has to be the start of a run. That holds because a sub-line is added without
        // gaps from column 0 and each call leaves a run boundary where it ends.
        int32_t at = column;
        int32_t left = n;
        while (left > 0 && at < width) {
            int32_t len = set.length[at];
            if (len == 0) {
                len = left < width - at ? left : width - at;
                store(at, kBackground, 0.0f, len);
            }
            if (len > left) {
                // With a run of 10 at column 0 and 4 pixels to add, column 4 gets a copy of the
                // sums with length 6, column 0 keeps length 4, and just that part takes the new
                // colour.
                const int32_t rest = at + left;
                set.red[rest] = set.red[at];
                set.green[rest] = set.green[at];
                set.blue[rest] = set.blue[at];
                set.alpha[rest] = set.alpha[at];
                set.length[rest] = static_cast<uint16_t>(len - left);
                set.length[at] = static_cast<uint16_t>(left);
                len = left;
            }
            set.red[at] += w * c[0];
            set.green[at] += w * c[1];
            set.blue[at] += w * c[2];
            set.alpha[at] += w * c[3];
            at += len;
            left -= len;
        }
    }

    // Writes the runs covering n pixels from the column on, scaled.
    void output(int32_t column, float scale, int32_t n) const {
        const int32_t width = desc->width;
        int32_t at = column;
        const int32_t end = column + n < width ? column + n : width;
        while (at < end) {
            // The add before this call has split the runs at its end, so whole runs can be
            // written. A length of 0 would keep the loop from moving on, hence the return.
            const int32_t len = set.length[at];
            if (len == 0) return;
            const float color[4] = {set.red[at] * scale, set.green[at] * scale,
                                    set.blue[at] * scale, set.alpha[at] * scale};
            writeRow(desc, at, color, len);
            at += len;
        }
    }

    // Replaces whatever the columns held by one run of weight 1, so a finished row must be written
    // out before its columns are seeded again.
    void seed(int32_t column, const float* c, int32_t n) const {
        if (column >= desc->width || n <= 0) return;
        if (column + n > desc->width) n = desc->width - column;
        store(column, c, 1.0f, n);
    }
};

// The first sub-line the vertical builders see.
int32_t topSubLine(const OutputDesc* desc, const Skeleton* skeleton) {
    // Lines count down to 0, so the first one is the highest. Ten rows in mode 3 make 21 sub-lines
    // starting at 20; with two rows cropped at the top, cropTop is 4 and the start is 16.
    int32_t c = desc->height;
    if (desc->cropped && skeleton->renderer != nullptr) c -= skeleton->renderer->cropTop;
    return c - 1;
}

// A new sub-line restarts the column position.
void followSubLine(RunBuilderState& s, int32_t line) {
    if (line != s.subLine) {
        // A line arrives as many runs, and the column has to carry on between them, so it restarts
        // on a change of line alone.
        s.subLine = line;
        s.column = 0;
        s.column2 = 0;
    }
}

// Where the horizontal coverage puts its pixels.
using PutPixels = void (*)(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t n);

PUT_INLINE void putRow(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t n) {
    RunBuilderState& s = skeleton->runState;
    // coverRun moves the offset after this call, so here it still names the first pixel to write.
    writeRow(desc, s.offset, color, n);
}

// Mode 3: weights 1, 2, 1 over three sub-lines, rows at the even ones.
PUT_INLINE void putAHSV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t n) {
    RunBuilderState& s = skeleton->runState;
    const Accum a{desc, desc->sets[0]};
    const int32_t line = s.subLine;
    if ((line & 1) != 0) {
        a.add(s.column, color, 2.0f, n);
    } else {
        // An even sub-line ends one row and opens the next, so its colour counts in both. It is
        // added with weight 1, the total weight of 4 is scaled away, and then the columns are
        // seeded afresh; seeding first would wipe out the sums. The topmost sub-line has no row
        // above it to end.
        if (line != topSubLine(desc, skeleton)) {
            a.add(s.column, color, 1.0f, n);
            a.output(s.column, 0.25f, n);
        }
        a.seed(s.column, color, n);
    }
    s.column += n;
}

// Mode 4: weights 1, 3, 3, 1, rows at the sub-lines divisible by 3.
PUT_INLINE void put3(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t n) {
    RunBuilderState& s = skeleton->runState;
    const Accum a{desc, desc->sets[0]};
    const int32_t line = s.subLine;
    s.boundary = line % 3 == 0 ? 1 : 0;
    if (s.boundary == 0) {
        a.add(s.column, color, 3.0f, n);
    } else {
        // The same hand-over with a total weight of 8. Two rows take 7 sub-lines: 6 seeds, 5 and 4
        // add, 3 ends the first row and seeds the second, 2 and 1 add, and 0 ends the second.
        if (line != topSubLine(desc, skeleton)) {
            a.add(s.column, color, 1.0f, n);
            a.output(s.column, 0.125f, n);
        }
        a.seed(s.column, color, n);
    }
    s.column += n;
}

// Mode 5: weights 1, 2, 3, 4, 3, 2, 1 over seven sub-lines in two sets that
// take turns; consecutive rows share three sub-lines.
PUT_INLINE void put4(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t n) {
    RunBuilderState& s = skeleton->runState;
    const int32_t line = s.subLine;
    // X sums the row to be finished next, Y the row after it; bldRun4 swaps them by the toggle.
    const AccumSet& setX = desc->sets[s.toggle != 0 ? 0 : 1];
    const AccumSet& setY = desc->sets[s.toggle != 0 ? 1 : 0];
    const Accum x{desc, setX};
    const Accum y{desc, setY};
    const int32_t p = (line + 1) % 4;
    switch (p) {
    case 0:
        if (s.top == 0) x.add(s.column, color, 4.0f, n);
        break;
    case 3:
        if (s.top == 0) x.add(s.column, color, 3.0f, n);
        if (s.bottom == 0) y.seed(s.column, color, n);
        break;
    case 2:
        if (s.top == 0) x.add(s.column, color, 2.0f, n);
        if (s.bottom == 0) y.add(s.column, color, 2.0f, n);
        break;
    default:
        // The last share of the upper row. Its weights come to 16, hence the scale of 0.0625.
        if (s.top == 0) {
            x.add(s.column, color, 1.0f, n);
            x.output(s.column, 0.0625f, n);
        }
        if (s.bottom == 0) y.add(s.column, color, 3.0f, n);
        break;
    }
    s.column += n;
}

// The horizontal coverage of modes 2 to 5 in sixteenths of a pixel.
// (The put operation is a template argument, so each mode's is inlined.)
template <PutPixels put>
void coverRun(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t x0, int32_t x1) {
    RunBuilderState& s = skeleton->runState;
    // The top four bits of the fraction cut a position to sixteenths. Runs that meet share the cut
    // position, so the shares of a pixel add up without gap or overlap.
    const int32_t i0 = (x0 >> 12) & 15;
    const int32_t i1 = (x1 >> 12) & 15;
    if ((x0 >> 16) == (x1 >> 16)) {
        // A run within one pixel adds to it without finishing it: from 0.25 to 0.75 it covers 12 -
        // 4 = 8 sixteenths. A backward run counts as nothing.
        const float k = s.coverage[i1 - i0 >= 0 ? i1 - i0 : 0];
        for (int c = 0; c < 4; ++c)
            s.accumulator[c] += k * color[c];
        return;
    }
    // From 1.5 to 3.25 the count is 2: pixel 1 gets 8 sixteenths on top of what earlier runs left
    // there and is put, pixel 2 is put whole, and pixel 3 starts with 4 sixteenths and waits for
    // the next run.
    int32_t count = (x1 >> 16) - (x0 >> 16);
    if (i0 != 0) {
        const float k = s.coverage[16 - i0];
        for (int c = 0; c < 4; ++c) {
            s.accumulator[c] += k * color[c];
            s.partial[c] = s.accumulator[c];
        }
        put(desc, skeleton, s.partial, 1);
        for (float& c : s.accumulator)
            c = 0.0f;
        s.offset = static_cast<int16_t>(s.offset + 1);
        --count;
    }
    if (count > 0) {
        put(desc, skeleton, color, count);
        s.offset = static_cast<int16_t>(s.offset + count);
    }
    // Assigned rather than added, as this run is the first to reach the new pixel.
    if (i1 != 0) {
        const float k = s.coverage[i1];
        for (int c = 0; c < 4; ++c)
            s.accumulator[c] = k * color[c];
    }
}

// Emits one stretch of a colour, split by the crop window's columns.
void emitCropped(Skeleton* skeleton, OutputDesc* desc, const float* color, int32_t x0, int32_t x1) {
    const int32_t line = skeleton->line;
    if (desc->cropped == 0) {
        desc->emitRun(desc, skeleton, color, line, x0, x1);
        return;
    }
    const int32_t left = desc->cropEdgeLeft;
    const int32_t right = desc->cropEdgeRight;
    // Columns outside the window still go to the builder, which would otherwise lose its place in
    // the line. Transparent black leaves the pixels of the row as they were.
    if (x1 <= left || x0 >= right) {
        desc->emitRun(desc, skeleton, kBackground, line, x0, x1);
        return;
    }
    if (x0 < left) desc->emitRun(desc, skeleton, kBackground, line, x0, left);
    const int32_t a = x0 < left ? left : x0;
    const int32_t b = x1 > right ? right : x1;
    desc->emitRun(desc, skeleton, color, line, a, b);
    if (x1 > right) desc->emitRun(desc, skeleton, kBackground, line, right, x1);
}

ZvStatus allocSet(AccumSet& set, int32_t width) {
    const size_t n = static_cast<size_t>(width > 0 ? width : 1);
    set.alpha = static_cast<float*>(allocBytes(n * sizeof(float)));
    set.blue = static_cast<float*>(allocBytes(n * sizeof(float)));
    set.green = static_cast<float*>(allocBytes(n * sizeof(float)));
    set.red = static_cast<float*>(allocBytes(n * sizeof(float)));
    set.length = static_cast<uint16_t*>(allocBytes(n * sizeof(uint16_t)));
    // A set that failed halfway keeps what it got; the caller frees it.
    if (set.alpha == nullptr || set.blue == nullptr || set.green == nullptr || set.red == nullptr ||
        set.length == nullptr)
        return NO_MEMORY;
    // Length 0 marks a column without a run. The colour arrays need no clearing, because store
    // writes them before they are read.
    std::memset(set.length, 0, n * sizeof(uint16_t));
    return 0;
}

} // namespace

// Set-up.
ZvStatus newOutputDesc(OutputDesc* desc, OutputSpec* outSpec, Renderer* renderer,
                       int32_t /*flags*/) {
    // The object header in front is already set up and must survive. The null buffers let
    // freeOutputBuffers run after an early failure.
    std::memset(reinterpret_cast<char*>(desc) + sizeof(ObjectHeader), 0,
                sizeof(OutputDesc) - sizeof(ObjectHeader));
    int32_t width = outSpec->width;
    int32_t height = outSpec->height;
    desc->pixelAspectX = outSpec->pixelAspectX;
    desc->pixelAspectY = outSpec->pixelAspectY;
    // Taken before the mode enlarges the grid, so these two stay in output pixels.
    desc->lastColumn = static_cast<int16_t>(outSpec->width - 1);
    desc->lastRow = static_cast<int16_t>(outSpec->height - 1);
    desc->outputMode = outSpec->outputMode;
    desc->startFrame = startFrameVisible;
    desc->scanLine = recons;
    desc->endFrame = endFrameVisible;
    desc->startVisible = startVisible;
    desc->addSpan = addSpan;
    desc->flushLine = flushLine;
    desc->endVisible = endVisible;
    desc->drawVisible = drawSpans;
    desc->openOutput = openOutput;
    desc->closeOutput = closeOutput;
    desc->beginRuns = beginRunsDefault;
    desc->endRuns = closeNothing;

    const bool crop = (outSpec->outputFlags & OUTPUT_CROP) != 0;
    int32_t cropTop = 0, cropHeight = 0, cropLeft = 0, cropWidth = 0;
    if (crop) {
        const int32_t cx = outSpec->cropX, cy = outSpec->cropY;
        const int32_t cw = outSpec->cropWidth, ch = outSpec->cropHeight;
        if (!(width >= cw && height >= ch && cw >= 1 && ch >= 1 && cx >= 0 && cy >= 0 &&
              cx <= width - 1 && cy <= height - 1 && cx + cw <= width && cy + ch <= height))
            return INVALID_CROP_WINDOW;
        cropTop = cy;
        cropHeight = ch;
        cropLeft = cx;
        cropWidth = cw;
        desc->cropped = 1;
        // In 16.16 like the x of the runs, so that emitCropped can compare them directly.
        desc->cropEdgeLeft = cx * 65536;
        desc->cropEdgeRight = (cx + cw) * 65536;
    }

    switch (outSpec->outputMode) {
    case 1:
        desc->emitRun = bldRunNHNV;
        break;
    case 2:
        desc->emitRun = bldRunAHNV;
        break;
    case 3:
    case 4: {
        // Here d is the number of sub-lines per row, and one more closes the last row: a height of
        // 100 becomes 201 in mode 3 and 301 in mode 4. Scaling the crop top by d keeps the
        // window's first sub-line on a row boundary, where the builders seed.
        const int32_t d = outSpec->outputMode - 1;
        desc->emitRun = d == 2 ? bldRunAHSV : bldRun3;
        height = height * d + 1;
        cropTop *= d;
        cropHeight = cropHeight * d + 1;
        break;
    }
    case 5:
        desc->emitRun = bldRun4;
        // Rows start 4 sub-lines apart but span 7, so 100 rows need 403.
        height = 4 * height + 3;
        cropTop *= 4;
        cropHeight = 4 * cropHeight + 3;
        break;
    case 6:
    case 7:
    case 8: {
        // A factor of 2, 3 or 4 that refines the columns too: 100 by 100 pixels become a grid of
        // 201 by 201 in mode 6. The crop window is therefore scaled both ways.
        const int32_t e = outSpec->outputMode - 4;
        desc->beginRuns = beginNothing;
        desc->emitRun = emitNothing;
        desc->drawVisible = aaaDrawSpans;
        width = width * e + 1;
        height = height * e + 1;
        cropTop *= e;
        cropHeight = cropHeight * e + 1;
        cropLeft *= e;
        cropWidth = cropWidth * e + 1;
        break;
    }
    default:
        freeOutputBuffers(desc);
        return INVALID_FILTER_TYPE;
    }
    // Tested on the enlarged grid and before the sizes are narrowed to 16 bits.
    if (width > OUTPUT_MAX_GRID_WIDTH || height > OUTPUT_MAX_GRID_HEIGHT || width < 1 || height < 1)
        return INVALID_ARGUMENT;
    desc->width = static_cast<int16_t>(width);
    desc->height = static_cast<int16_t>(height);
    if (crop) {
        renderer->cropTop = cropTop;
        renderer->cropHeight = cropHeight;
        renderer->cropLeft = cropLeft;
        renderer->cropWidth = cropWidth;
        // The edges set earlier are in output pixels, but these modes compare them with columns of
        // the finer grid.
        if (outSpec->outputMode >= 6) {
            desc->cropEdgeLeft = cropLeft * 65536;
            desc->cropEdgeRight = (cropLeft + cropWidth) * 65536;
        }
        outSpec->cropFirstLine = static_cast<int16_t>(height - cropHeight - cropTop);
        outSpec->cropEndLine = static_cast<int16_t>(height - cropTop);
        outSpec->cropLeft = cropLeft;
        outSpec->cropRight = cropLeft + cropWidth;
    }

    desc->rowBuffer = outSpec->rowBuffer;
    // Modes 3 and 4 sum one row at a time, while in mode 5 neighbouring rows overlap and need a
    // set each.
    const int32_t sets = outSpec->outputMode == 5
                             ? 2
                             : (outSpec->outputMode >= 3 && outSpec->outputMode <= 4 ? 1 : 0);
    for (int32_t i = 0; i < sets; ++i) {
        if (allocSet(desc->sets[i], width) != 0) {
            freeOutputBuffers(desc);
            return NO_MEMORY;
        }
    }
    return 0;
}

ZvStatus createOutputDesc(OutputSpec* outSpec, Renderer* renderer, int32_t flags,
                          OutputDesc** desc) {
    *desc = nullptr;
    ObjectHeader* record = newObject(sizeof(OutputDesc));
    if (record == nullptr) return NO_MEMORY;
    auto* d = reinterpret_cast<OutputDesc*>(record);
    const ZvStatus status = newOutputDesc(d, outSpec, renderer, flags);
    record->destroy = destroyOutputDesc;
    if (status != 0) {
        destroyOutputDesc(record);
        return status;
    }
    *desc = d;
    return 0;
}

void freeOutputBuffers(OutputDesc* desc) {
    for (AccumSet& set : desc->sets) {
        freeBytes(set.alpha);
        freeBytes(set.blue);
        freeBytes(set.green);
        freeBytes(set.red);
        freeBytes(set.length);
        // Cleared because a failed set-up frees the buffers itself and createOutputDesc then
        // destroys the record, which comes through here again; stale pointers would be freed
        // twice.
        set = AccumSet{};
    }
}

ZvStatus destroyOutputDesc(ObjectHeader* record) {
    auto* desc = reinterpret_cast<OutputDesc*>(record);
    freeOutputBuffers(desc);
    freeBytes(desc);
    return 0;
}

// Opening and closing.
ZvStatus openOutput(Skeleton* skeleton) {
    for (ShadedRun*& runs : skeleton->shadeRuns) {
        runs = static_cast<ShadedRun*>(allocBytes(sizeof(ShadedRun) * SHADE_RUN_COUNT));
        if (runs == nullptr) {
            // Opening is all or nothing: on failure the slots are freed and null again.
            for (ShadedRun*& r : skeleton->shadeRuns) {
                freeBytes(r);
                r = nullptr;
            }
            return NO_MEMORY;
        }
    }
    if (openBatch(skeleton) != 0) {
        for (ShadedRun*& r : skeleton->shadeRuns) {
            freeBytes(r);
            r = nullptr;
        }
        return NO_MEMORY;
    }
    skeleton->batchCount = 0;
    startRuns(skeleton);
    return 0;
}

void closeOutput(Skeleton* skeleton) {
    for (ShadedRun*& runs : skeleton->shadeRuns) {
        freeBytes(runs);
        runs = nullptr;
    }
    closeBatch(skeleton);
    skeleton->batchCount = 0;
    finishRuns(skeleton);
}

// Has to run before the first run of a frame, as it resets both the x reached so far and the
// builder's memory of line, offset and partial pixel.
void startRuns(Skeleton* skeleton) {
    skeleton->emittedX = 0;
    skeleton->output->beginRuns(&skeleton->runState);
}

void finishRuns(Skeleton* skeleton) {
    skeleton->output->endRuns(skeleton);
}

// Emission.
void emitRuns(Skeleton* skeleton, OutputDesc* desc, int32_t n, int32_t x, const ShadedRun* runs) {
    // Runs carry a width but no start, so x is summed up along the way. Keeping the end in the
    // skeleton lets several calls fill one line, with the gaps between them found here.
    if (x != skeleton->emittedX) emitCropped(skeleton, desc, kBackground, skeleton->emittedX, x);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x1 = x + runs[i].width;
        if (desc->cropped == 0)
            desc->emitRun(desc, skeleton, runs[i].color, skeleton->line, x, x1);
        else
            emitCropped(skeleton, desc, runs[i].color, x, x1);
        x = x1;
    }
    skeleton->emittedX = x;
}

void finishRunLine(Skeleton* skeleton, OutputDesc* desc) {
    const int32_t end = static_cast<int32_t>(desc->width) * 65536;
    // This also completes a pixel left partial by the last run, and gives the vertical builders a
    // full line to add when nothing was drawn on it.
    if (skeleton->emittedX < end) emitCropped(skeleton, desc, kBackground, skeleton->emittedX, end);
    skeleton->emittedX = 0;
}

// Compositing.
void outputRun(unsigned char* row, const float* color, int32_t n) {
    const int32_t r = toByte(color[0]);
    const int32_t g = toByte(color[1]);
    const int32_t b = toByte(color[2]);
    const float alpha = color[3];
    int32_t d = 0;
    // An alpha of 1 or more skips the blend and overwrites the pixel; NaN fails this test and does
    // the same.
    if (alpha < 1.0f) {
        const float a = alpha * 255.0f;
        d = a > 0.0f ? static_cast<int32_t>(a) : 0;
    }
    // Based on 256 so that a d of 0 keeps the old value exactly. An alpha of 0.5 gives d 127 and f
    // 129, which turns an old 200 into 100. The new colour is added unscaled, so it has to come in
    // already multiplied by its alpha.
    const int32_t f = 256 - d;
    for (int32_t i = 0; i < n; ++i, row += 4) {
        if (!(alpha < 1.0f)) {
            row[0] = static_cast<unsigned char>(r);
            row[1] = static_cast<unsigned char>(g);
            row[2] = static_cast<unsigned char>(b);
            row[3] = 255;
        } else if (row[0] == 0 && row[1] == 0 && row[2] == 0 && row[3] == 0) {
            // A shortcut for an empty pixel: blending over zeros would give the same bytes.
            row[0] = static_cast<unsigned char>(r);
            row[1] = static_cast<unsigned char>(g);
            row[2] = static_cast<unsigned char>(b);
            row[3] = static_cast<unsigned char>(d);
        } else {
            row[0] = static_cast<unsigned char>(addClamped(r, (row[0] * f) >> 8));
            row[1] = static_cast<unsigned char>(addClamped(g, (row[1] * f) >> 8));
            row[2] = static_cast<unsigned char>(addClamped(b, (row[2] * f) >> 8));
            row[3] = static_cast<unsigned char>(addClamped(d, (row[3] * f) >> 8));
        }
    }
}

// The run builders.
ZvStatus beginRunsDefault(RunBuilderState* state) {
    std::memset(state, 0, sizeof(*state));
    state->line = -1;
    state->subLine = -1;
    // Pixel shares from 0 to 16 sixteenths, which coverRun looks up by difference of position.
    for (int i = 0; i <= 16; ++i)
        state->coverage[i] = static_cast<float>(i) / 16.0f;
    return 0;
}

void bldRunNHNV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1) {
    RunBuilderState& s = skeleton->runState;
    followLine(s, line);
    if ((x0 >> 16) == (x1 >> 16)) return;
    // A pixel goes to the run that crosses its right edge: from 1.5 to 3.25 this writes pixels 1
    // and 2 and leaves 3 to the next run. A run that stays within one pixel leaves no trace.
    const int32_t count = (x1 >> 16) - (x0 >> 16);
    writeRow(desc, s.offset, color, count);
    s.offset = static_cast<int16_t>(s.offset + count);
}

void bldRunAHNV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1) {
    followLine(skeleton->runState, line);
    coverRun<putRow>(desc, skeleton, color, x0, x1);
}

void bldRunAHSV(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
                int32_t x1) {
    followLine(skeleton->runState, line);
    followSubLine(skeleton->runState, line);
    coverRun<putAHSV>(desc, skeleton, color, x0, x1);
}

void bldRun3(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
             int32_t x1) {
    followLine(skeleton->runState, line);
    followSubLine(skeleton->runState, line);
    coverRun<put3>(desc, skeleton, color, x0, x1);
}

void bldRun4(OutputDesc* desc, Skeleton* skeleton, const float* color, int32_t line, int32_t x0,
             int32_t x1) {
    RunBuilderState& s = skeleton->runState;
    followLine(s, line);
    if (line != s.subLine) {
        // Swaps the sets where the lower row reaches its peak weight and becomes the one to
        // finish. This must happen once per sub-line, however many runs the line has.
        if ((line + 1) % 4 == 0) s.toggle = s.toggle != 0 ? 0 : 1;
        const int32_t c = topSubLine(desc, skeleton) + 1;
        s.top = line > c - 4 ? 1 : 0;
        s.bottom = line < 3 ? 1 : 0;
    }
    // Comes after the test above, which needs the previous sub-line number to notice the change.
    followSubLine(s, line);
    coverRun<put4>(desc, skeleton, color, x0, x1);
}
