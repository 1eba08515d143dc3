// The adaptive sampler's state, coverage, sample sharing, kernel filter and
// compositing.
#include "renderer/scanline/AAAState.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "renderer/core/OutputImage.h"
#include "renderer/system/ZbMemory.h"

// Gathers shaded grid points in a ring of rows and filters each full ring into one row of output
// pixels. Neighbouring pixels share a border row and column of points, which is why the last row
// is carried into the next block and border samples are filed under two pixels. After aaaInit, a
// frame begins with aaaStartFrame; then, for each grid row, aaaCoverage splits intervals into
// points, samples are looked up or stored, and aaaFlushLine closes the row. The ring index, the
// rows and the sample records are the state these steps share.
const float kSampleCountPalette[7][4] = {
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1},
    {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},
};

namespace {

// Row by row, the weights of each kernel.
const int32_t kKernel3[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
// The weights need not add up to one (these make 24), because the flush divides by the sum of
// those it used.
const int32_t kKernel4[16] = {1, 1, 1, 1, 1, 3, 3, 1, 1, 3, 3, 1, 1, 1, 1, 1};
const int32_t kKernel5[25] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 3,
                              2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1};

// Null stands for a count below 1, a size above 2^31 - 1 bytes and a failed allocation alike, so
// callers need a single test.
template <typename T> T* zeroed(int64_t n) {
    if (n < 1 || n > int64_t(0x7FFFFFFF) / int64_t(sizeof(T))) return nullptr;
    void* p = allocBytes(static_cast<size_t>(n) * sizeof(T));
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
    return static_cast<T*>(p);
}

// Skipping null lets aaaFree clean up after an aaaInit that stopped halfway.
void drop(void* p) {
    if (p != nullptr) freeBytes(p);
}

// Clears ring row r: wholly, or only the columns from its first to its last
// point, the only ones that can hold values.
void clearRow(AAAState* s, int32_t r, bool whole) {
    int32_t from = 0;
    int32_t to = s->gridWidth - 1;
    if (!whole) {
        from = s->firstColumn[r];
        to = s->lastColumn[r];
    }
    // A first column of -1 marks a row without points, for which there is nothing to clear.
    if (from >= 0 && to >= from) {
        const auto count = size_t(to - from + 1);
        std::memset(s->colors[r] + 4 * from, 0, sizeof(float) * 4 * count);
        std::memset(s->coverages[r] + from, 0, sizeof(float) * count);
        std::memset(s->weights[r] + from, 0, sizeof(float) * count);
    }
    s->firstColumn[r] = -1;
    s->lastColumn[r] = -1;
}

// A sum of weighted colours, component by component in single precision
// (w x c, then the add), four at a time where the vector unit allows.
struct Sum4 {
#if defined(__SSE__)
    __m128 v = _mm_setzero_ps();
    void add(float w, const float* c) {
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w), _mm_loadu_ps(c)));
    }
    // The divisor must not be 0; the flush tests its weight sum before calling.
    void divideInto(float d, float* out) const {
        _mm_storeu_ps(out, _mm_div_ps(v, _mm_set1_ps(d)));
    }
#else
    float v[4] = {0, 0, 0, 0};
    void add(float w, const float* c) {
        for (int q = 0; q < 4; ++q)
            v[q] += w * c[q];
    }
    void divideInto(float d, float* out) const {
        for (int q = 0; q < 4; ++q)
            out[q] = v[q] / d;
    }
#endif
};

// All four components are 0 (of either sign).
bool allZero(const float* c) {
#if defined(__SSE__)
    // A NaN component compares unequal to 0, so such a colour does not count as zero.
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(c), _mm_setzero_ps())) == 0xF;
#else
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f;
#endif
}

const int32_t* kernelOf(int32_t kernelRows) {
    switch (kernelRows) {
    case 3:
        return kKernel3;
    case 4:
        return kKernel4;
    case 5:
        return kKernel5;
    default:
        return nullptr;
    }
}

int32_t byteOf(float v) {
    // The negated test sends NaN to 0 along with the negatives, before a conversion that would be
    // undefined for it. Fractions are cut off, not rounded: 254.9 gives 254.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int32_t>(v);
}

// A colour channel as 0 to 255 (not yet truncated).
float channel(float c) {
    if (c > 1.0f) return 255.0f;
    if (!(c >= 0.0f)) return 0.0f;
    return c * 255.0f;
}

// Only the latest sample is kept for reuse, while the count goes on growing for the sample-count
// display.
void record(PixelSampleRecord* r, Proc* proc, int32_t surfaceId, const float* pair) {
    r->proc = proc;
    r->surfaceId = surfaceId;
    std::memcpy(r->pair, pair, sizeof r->pair);
    ++r->count;
}

} // namespace

// Row and column are not checked and must lie below kernelRows; an unknown kernel size gives 0.
int32_t aaaKernelWeight(int32_t kernelRows, int32_t row, int32_t column) {
    const int32_t* kernel = kernelOf(kernelRows);
    return kernel != nullptr ? kernel[kernelRows * row + column] : 0;
}

// Wipes the state without freeing, so a state that still owns buffers must go through aaaFree
// first. Modes outside 6 to 8 succeed with an all-zero state, whose clear AAA_ACTIVE bit turns the
// frame and flush calls into no-ops.
ZvStatus aaaInit(AAAState* s, const OutputSpec* outSpec, int32_t optionFlags, float tolerance) {
    std::memset(static_cast<void*>(s), 0, sizeof(AAAState));
    if (outSpec == nullptr || outSpec->outputMode < 6 || outSpec->outputMode > 8) return 0;
    // Mode 6 has a 3 x 3 kernel, mode 7 a 4 x 4 and mode 8 a 5 x 5. With one point shared, mode 7
    // steps 3 points per pixel, so 100 pixels need 301 grid columns.
    s->kernelRows = outSpec->outputMode - 3;
    s->overlap = 1;
    s->step = s->kernelRows - s->overlap;
    s->width = outSpec->width;
    s->height = outSpec->height;
    s->gridWidth = s->width * s->step + s->overlap;
    s->gridHeight = s->height * s->step + s->overlap;
    s->flags = AAA_ACTIVE | AAA_REUSE;
    if ((optionFlags & AAA_OPTION_SHOW_COUNTS) != 0) s->flags |= AAA_SHOW_COUNTS;
    if ((optionFlags & AAA_OPTION_NO_FLAT_CONTRAST) != 0) s->flags |= AAA_NO_FLAT_CONTRAST;
    s->tolerance = tolerance;
    s->cropPixelLeft = 0;
    s->cropPixelRight = s->width - 1;
    s->cropGridLeft = 0;
    s->cropGridRight = s->gridWidth - 1;
    if ((outSpec->outputFlags & OUTPUT_CROP) != 0) {
        s->flags |= AAA_CROP;
        s->cropPixelLeft = outSpec->cropX;
        s->cropPixelRight = outSpec->cropX + outSpec->cropWidth - 1;
        // The right bound includes the border column the last pixel closes with: at step 3, a crop
        // of 5 pixels from pixel 10 spans grid columns 30 to 45.
        s->cropGridLeft = s->step * outSpec->cropX;
        s->cropGridRight = s->overlap + s->step * (outSpec->cropX + outSpec->cropWidth) - 1;
    }
    bool ok = s->width >= 1 && s->height >= 1;
    for (int32_t r = 0; ok && r < s->kernelRows; ++r) {
        s->colors[r] = zeroed<float>(4 * int64_t(s->gridWidth));
        s->coverages[r] = zeroed<float>(s->gridWidth);
        s->weights[r] = zeroed<float>(s->gridWidth);
        ok = s->colors[r] != nullptr && s->coverages[r] != nullptr && s->weights[r] != nullptr;
        // Needed although the buffers are already zero: it sets the column range to -1, where the
        // wiped state would claim a point in column 0.
        if (ok) clearRow(s, r, true);
    }
    if (ok) {
        s->pixelColors = zeroed<float>(4 * int64_t(s->width));
        s->pixelCoverages = zeroed<float>(s->width);
        // One record more than there are pixels, because the last border column files its sample
        // under pixel index width.
        s->records[0] = zeroed<PixelSampleRecord>(s->width + 1);
        s->records[1] = zeroed<PixelSampleRecord>(s->width + 1);
        ok = s->pixelColors != nullptr && s->pixelCoverages != nullptr &&
             s->records[0] != nullptr && s->records[1] != nullptr;
    }
    if (!ok) {
        aaaFree(s);
        return NO_MEMORY;
    }
    s->firstPending = 1;
    return 0;
}

// The final wipe nulls the pointers, so a second call frees nothing.
void aaaFree(AAAState* s) {
    for (int32_t r = 0; r < AAA_MAX_KERNEL; ++r) {
        drop(s->colors[r]);
        drop(s->coverages[r]);
        drop(s->weights[r]);
    }
    drop(s->pixelColors);
    drop(s->pixelCoverages);
    drop(s->records[0]);
    drop(s->records[1]);
    std::memset(static_cast<void*>(s), 0, sizeof(AAAState));
}

void aaaStartFrame(AAAState* s) {
    if ((s->flags & AAA_ACTIVE) == 0) return;
    for (int32_t r = 0; r < s->kernelRows; ++r)
        clearRow(s, r, true);
    for (PixelSampleRecord* records : s->records)
        std::memset(static_cast<void*>(records), 0,
                    sizeof(PixelSampleRecord) * size_t(s->width + 1));
    s->ring = 0;
    s->linesDone = 0;
    s->firstPending = 1;
    // Forgetting the context makes the first point shaded in the frame lay it out again instead of
    // relying on last frame's sizing.
    s->setUp.context = nullptr;
}

// Splits an interval at whole grid positions. From 2.25 to 4.75 it gives column 2 at 2.5 with
// coverage 0.75, column 3 at 3.5 with 1, and column 4 at 4.5 with 0.75. An empty interval, or one
// outside the crop, gives 0 points.
int32_t aaaCoverage(const AAAState* s, float x0, float x1, AAACoveredPoint* points, int32_t max) {
    float c = x0;
    float f = x1;
    if ((s->flags & AAA_CROP) != 0) {
        const auto left = float(s->cropGridLeft);
        const auto right = float(s->cropGridRight + 1);
        if (left > f || c > right) return 0;
        if (c < left) c = left;
        if (f > right) f = right;
    }
    if (!(f > c)) return 0;
    // h is the first cell edge right of the start, even when the start lies on an edge, and g the
    // last edge not beyond the end; g < h therefore means that no edge is crossed.
    const auto h = static_cast<int32_t>(std::floor(c)) + 1;
    const auto g = static_cast<int32_t>(std::floor(f));
    const float o = float(h) - c;
    const float l = f - float(g);
    int32_t n = 0;
    auto add = [&](int32_t k, float x, float coverage, bool inner) {
        // Points beyond max are dropped without a sign to the caller, so the array must have room
        // for every cell the interval touches.
        if (k < 0 || k >= s->gridWidth || n >= max || !(coverage > 0.0f)) return;
        points[n++] = AAACoveredPoint{k, x, coverage, inner};
    };
    if (g < h) {
        // Inside one cell: the centre when the interval holds it, else a
        // point inside the interval.
        const auto k = h - 1;
        const float centre = float(k) + 0.5f;
        // From 7.2 to 7.9 the sample sits at the centre 7.5, from 7.1 to 7.3 at the midpoint 7.2,
        // and from 7.6 to 7.8 at the start 7.6.
        float x = c;
        if (o > 0.5f && l >= 0.5f)
            x = centre;
        else if (l < o)
            x = 0.5f * (c + f);
        add(k, x, f - c, f - c >= 1.0f);
        return n;
    }
    if (o > 0.0f) add(h - 1, o > 0.5f ? float(h) - 0.5f : c, o, o >= 1.0f);
    for (int32_t k = h; k < g; ++k)
        add(k, float(k) + 0.5f, 1.0f, true);
    if (l > 0.0f) add(g, l >= 0.5f ? float(g) + 0.5f : f, l, false);
    return n;
}

bool aaaLowContrast(const AAAState* s, int32_t k) {
    const int32_t r = s->ring;
    // Without a row above or a column on both sides there is nothing to compare, and the answer is
    // no, as it is when one of the four neighbours has no coverage.
    if (r < 1 || k < 1 || k >= s->gridWidth - 1) return false;
    const float* aboveCov = s->coverages[r - 1] + (k - 1);
    const float* hereCov = s->coverages[r] + (k - 1);
    if (!(aboveCov[0] > 0.0f && aboveCov[1] > 0.0f && aboveCov[2] > 0.0f && hereCov[0] > 0.0f))
        return false;
    // Per channel, the contrast of the three points above and the one to
    // the left, the left one scaled back to full colour while partial.
    const float* above = s->colors[r - 1] + 4 * (k - 1);
    const float* left = s->colors[r] + 4 * (k - 1);
    // The row above was divided by its coverage when it was flushed; the current row still holds
    // weighted sums, so only the left point needs the division here.
    const float v = hereCov[0];
#if defined(__SSE__)
    // The four channels side by side, alpha left out at the end; min and
    // max keep the scalar choice lane by lane (c < lo ? c : lo, c > hi ?
    // c : hi), so the answer is the scalar one.
    __m128 c = _mm_loadu_ps(left);
    if (v < 1.0f) c = _mm_div_ps(c, _mm_set1_ps(v));
    __m128 lo = _mm_loadu_ps(above);
    __m128 hi = lo;
    for (const __m128 next : {_mm_loadu_ps(above + 4), _mm_loadu_ps(above + 8), c}) {
        lo = _mm_min_ps(next, lo);
        hi = _mm_max_ps(next, hi);
    }
    const __m128 sum = _mm_add_ps(hi, lo);
    const __m128 dark = _mm_cmplt_ps(sum, _mm_set1_ps(0.00001f));
    // Lanes with a nearly black sum are forced to 0, which also discards the quotient of 0 by 0.
    const __m128 contrast = _mm_andnot_ps(dark, _mm_div_ps(_mm_sub_ps(hi, lo), sum));
    return (_mm_movemask_ps(_mm_cmpgt_ps(contrast, _mm_set1_ps(s->tolerance))) & 0x7) == 0;
#else
    for (int i = 0; i < 3; ++i) {
        float lo = above[i];
        float hi = lo;
        const auto widen = [&lo, &hi](float c) {
            lo = c < lo ? c : lo;
            hi = c > hi ? c : hi;
        };
        widen(above[4 + i]);
        widen(above[8 + i]);
        widen(v < 1.0f ? left[i] / v : left[i]);
        // Contrast is the spread over the sum: 0.6 against 0.4 gives 0.2. One channel above the
        // tolerance is enough to refuse.
        const float sum = hi + lo;
        const float contrast = sum < 0.00001f ? 0.0f : (hi - lo) / sum;
        if (contrast > s->tolerance) return false;
    }
    return true;
#endif
}

const PixelSampleRecord* aaaReuseSample(const AAAState* s, int32_t k, const Proc* proc,
                                        int32_t surfaceId, bool rayTraced) {
    // The record is looked up first, so the contrast is worked out only when there is a sample to
    // reuse.
    const PixelSampleRecord* rec = aaaPixelSample(s, k, proc, surfaceId);
    if (rec == nullptr || (aaaNeedsContrast(s, rayTraced) && !aaaLowContrast(s, k))) return nullptr;
    return rec;
}

void aaaStoreSample(AAAState* s, int32_t k, Proc* proc, int32_t surfaceId, const float* pair) {
    if (k < 0 || k >= s->gridWidth) return;
    const int32_t p = aaaPixelOf(s, k);
    // At step 3, column 3 ends pixel 0 and begins pixel 1, so its sample goes to both.
    const bool border = k > 0 && (k - s->overlap) % s->step == s->step - 1 && p + 1 <= s->width;
    const bool lastRow = s->ring == s->kernelRows - 1;
    record(&s->records[0][p], proc, surfaceId, pair);
    if (border) record(&s->records[0][p + 1], proc, surfaceId, pair);
    // The ring's last row is also the first of the pixel row below; records[1] collects its
    // samples until the flush makes it records[0].
    if (lastRow) {
        record(&s->records[1][p], proc, surfaceId, pair);
        if (border) record(&s->records[1][p + 1], proc, surfaceId, pair);
    }
}

// Must run once for every grid row, empty ones included, since the ring position advances only
// here. The first pixel row comes after kernelRows calls and each later one after kernelRows - 1,
// because one row is carried over.
void aaaFlushLine(AAAState* s, unsigned char* row) {
    if ((s->flags & AAA_ACTIVE) == 0) return;
    const int32_t r = s->ring;
    for (int32_t k = s->firstColumn[r]; k >= 0 && k <= s->lastColumn[r]; ++k) {
        const float v = s->coverages[r][k];
        // A partly covered point holds a weighted sum: 0.3 at coverage 0.5 becomes 0.6. The
        // coverage itself is kept for the pixel's average.
        if (v > 0.0f && v < 1.0f)
            for (int i = 0; i < 4; ++i)
                s->colors[r][4 * k + i] /= v;
    }
    ++s->linesDone;
    s->firstPending = 1;
    ++s->ring;
    if (s->ring % s->kernelRows != 0) return;

    const int32_t n = s->kernelRows;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (s->firstColumn[i] >= 0 && (first < 0 || s->firstColumn[i] < first))
            first = s->firstColumn[i];
        if (s->lastColumn[i] > last) last = s->lastColumn[i];
    }
    std::memset(s->pixelColors, 0, sizeof(float) * 4 * size_t(s->width));
    std::memset(s->pixelCoverages, 0, sizeof(float) * size_t(s->width));
    if (first >= 0) {
        // A border column belongs to both its pixels: the range starts at
        // the pixel the first column closes and ends at the one the last
        // column opens.
        int32_t p0 = (first - s->overlap) / s->step;
        // At step 3, a lone point in column 3 gives p0 = (3 - 1) / 3 = 0 and p1 = 3 / 3 = 1. The
        // grid's last column would give p1 = width, hence the clamp below.
        int32_t p1 = last / s->step;
        if (first - s->overlap < 0) p0 = 0;
        if (p1 > s->width - 1) p1 = s->width - 1;
        if (p0 < s->cropPixelLeft) p0 = s->cropPixelLeft;
        if (p1 > s->cropPixelRight) p1 = s->cropPixelRight;
        // Coverage is averaged over all points of the kernel, colour only over those that count.
        // Six fully covered points of nine give a coverage of 6/9 without darkening the colour.
        const auto area = float(n * n);
        const int32_t* kernel = kernelOf(n);
        for (int32_t p = p0; p <= p1; ++p) {
            Sum4 sum;
            float weightSum = 0.0f;
            float coverage = 0.0f;
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) {
                    const int32_t k = s->step * p + j;
                    const float* c = s->colors[i] + 4 * k;
                    // A point whose colour is all zero adds neither weight nor coverage, even if a
                    // span covered it.
                    if (allZero(c)) continue;
                    const auto w = float(kernel[n * i + j]);
                    sum.add(w, c);
                    weightSum += w;
                    coverage += s->coverages[i][k];
                }
            float* out = s->pixelColors + 4 * p;
            if (weightSum != 0.0f)
                sum.divideInto(weightSum, out);
            else
                std::memset(out, 0, 4 * sizeof(float));
            s->pixelCoverages[p] = coverage / area;
        }
    }
    if ((s->flags & AAA_SHOW_COUNTS) != 0)
        for (int32_t p = 0; p < s->width; ++p) {
            const int32_t count = s->records[0][p].count;
            // The count picks the colour directly; 6 and above share the last entry.
            std::memcpy(s->pixelColors + 4 * p, kSampleCountPalette[count < 6 ? count : 6],
                        4 * sizeof(float));
        }
    if (row != nullptr) aaaToBytes(s->pixelColors, s->pixelCoverages, row, s->width);

    // The block's last row is the next block's first.
    const int32_t keep = n - 1;
    // Swapping the pointers carries the row over without copying and leaves each buffer owned by
    // exactly one slot, as aaaFree requires. The column ranges must move with them, or the
    // clearing below would miss old values.
    float* colors = s->colors[0];
    float* coverages = s->coverages[0];
    float* weights = s->weights[0];
    s->colors[0] = s->colors[keep];
    s->coverages[0] = s->coverages[keep];
    s->weights[0] = s->weights[keep];
    s->colors[keep] = colors;
    s->coverages[keep] = coverages;
    s->weights[keep] = weights;
    std::swap(s->firstColumn[0], s->firstColumn[keep]);
    std::swap(s->lastColumn[0], s->lastColumn[keep]);
    for (int32_t i = 1; i < n; ++i)
        clearRow(s, i, false);
    // Row 0 is already finished, so drawing goes on in row 1.
    s->ring = 1;
    PixelSampleRecord* records = s->records[0];
    s->records[0] = s->records[1];
    s->records[1] = records;
    std::memset(static_cast<void*>(s->records[1]), 0,
                sizeof(PixelSampleRecord) * size_t(s->width + 1));
}

// Colours are premultiplied: a colour over the old bytes is colour +
// (1 - A) x old, weighed with the coverage against the old bytes.
void aaaToBytes(const float* colors, const float* coverages, unsigned char* row, int32_t width) {
    for (int32_t p = 0; p < width; ++p) {
        const float* c = colors + 4 * p;
        unsigned char* out = row + 4 * p;
        const float v = coverages[p];
        float a = c[3];
        if (!(a >= 0.0f)) a = 0.0f;
        if (a > 1.0f) a = 1.0f;
        const float rgb[3] = {channel(c[0]), channel(c[1]), channel(c[2])};
        // Full opacity and coverage hide the old bytes completely, so they are not read.
        if (a >= 1.0f && v >= 1.0f) {
            for (int i = 0; i < 3; ++i)
                out[i] = uint8_t(byteOf(rgb[i]));
            out[3] = 255;
        } else if (a < 1.0f) {
            // With colour 0.25, alpha 0.5, full coverage and an old byte of 100, the sum 63.75 +
            // 50 is stored as 113.
            const float t = 1.0f - a;
            for (int i = 0; i < 3; ++i) {
                const float old = out[i];
                out[i] = uint8_t(byteOf((rgb[i] + t * old) * v + old * (1.0f - v)));
            }
            const float oldA = out[3];
            // An opaque old alpha stays 255 whatever is laid over it, so rounding cannot lower it.
            if (out[3] != 255)
                out[3] = uint8_t(byteOf((t * (oldA - 255.0f) + 255.0f) * v + (1.0f - v) * oldA));
        } else {
            for (int i = 0; i < 3; ++i) {
                const float old = out[i];
                out[i] = uint8_t(byteOf((1.0f - v) * old + rgb[i] * v));
            }
            const float oldA = out[3];
            // The small addend keeps a sum that falls just short of 255 from being cut to 254.
            out[3] = uint8_t(byteOf((1.0f - v) * oldA + v * 255.0f + 0.0001f));
        }
    }
}
