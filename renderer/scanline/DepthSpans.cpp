// The output descriptor of a map view and the drawing of its visible spans
// as depth texels.
#include <cmath>
#include <cstring>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/scanline/DepthRenderer.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Recons.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/scanline/Visible.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/table/Table.h"

namespace {

// Samples of one run of texels.
constexpr int32_t kRunSamples = 32;

ZvStatus frameNothing(Skeleton*) {
    return 0;
}
ZvStatus lineNothing(Renderer*, OutputDesc*) {
    return 0;
}
void endNothing(Skeleton*) {}
ZvStatus beginNothing(RunBuilderState*) {
    return 0;
}
void emitNothing(OutputDesc*, Skeleton*, const float*, int32_t, int32_t, int32_t) {}
ZvStatus drawNothing(Renderer*, OutputDesc*, Span*, int32_t, int32_t) {
    return 0;
}

// Without resolution a made span goes straight back to its pool.
ZvStatus dropSpan(Renderer* renderer, OutputDesc*, Span* span, Prim*) {
    Skeleton* s = rendererSkeleton(renderer);
    if (s != nullptr && span != nullptr) putBlock(s->spanPool, span);
    return 0;
}

// A slope clamped to 16 bits and truncated; not a number is 0.
int16_t slopeOf(float v) {
    if (!(v >= -32768.0f)) return v > 0.0f ? int16_t{32767} : (v != v ? int16_t{0} : INT16_MIN);
    if (v > 32767.0f) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// The one-sided difference of the larger magnitude.
float largerSide(float minus, float centre, float plus) {
    const float up = plus - centre;
    const float down = centre - minus;
    return std::fabs(up) > std::fabs(down) ? up : down;
}

constexpr float kInv65536 = 1.0f / 65536.0f;

// The depth's change per pixel: a span made on this line holds the change
// over its whole width until its values are set up per pixel, which the
// depth pass leaves undone, as it reads the depth alone.
float depthPerPixel(const Span* span) {
    if ((span->state & SPAN_DELTAS_PENDING) == 0) return span->deltas[2];
    const int64_t width = spanWidth(span);
    if (width <= 0x4000) return 0.0f;
    return span->deltas[2] / (static_cast<float>(width) * kInv65536);
}

// A span's screen depth along the line: the interpolation the span's
// sample set-up does for each of its values, done for the depth alone, with
// what it reads held for the stretch. A span without a depth value keeps
// what it holds.
struct SpanDepth {
    bool held;
    float current;
    int64_t leftX;
    float value;
    float delta;

    explicit SpanDepth(const Span* span)
        : held(span->n < 3), current(span->current[2]), leftX(span->leftX), value(span->values[2]),
          delta(depthPerPixel(span)) {}
    float at(int32_t x) const {
        if (held) return current;
        float t = static_cast<float>(static_cast<int64_t>(x) - leftX) * kInv65536;
        if (t < 0.0f) t = 0.0f;
        return value + t * delta;
    }
};

// Camera depth of a screen depth, by the view's inverse projection: the
// division by the depth in perspective, a scale and offset otherwise.
struct CameraDepth {
    bool perspective;
    float scale;
    float offset;

    explicit CameraDepth(const ClipInfo* clip)
        : perspective(clip->perspective != 0), scale(clip->inverse[2]), offset(clip->inverse[5]) {}
    float operator()(float d) const {
        return perspective ? scale / (d - offset) : d * scale + offset;
    }
};

// Where the samples of a stretch [x0, x1) in 16.16 lie, as the span
// extent places them: the leading sample, the centres of the whole pixels,
// the trailing sample; and the column each one writes. Only the positions
// are worked out, in the extent's 16-bit pixel numbers.
struct Samples {
    int32_t count; // 1 inside one pixel, else the whole pixels and the two ends
    int32_t firstColumn;
    int32_t leadX;
    int32_t firstCentreX;
    int32_t trailX;
    int16_t firstFull;
    int16_t last;

    Samples(int32_t x0, int32_t x1) : firstColumn(x0 >> 16) {
        constexpr int32_t kHalf = 0x8000;
        const int32_t fraction0 = x0 & 0xFFFF;
        const int32_t f1 = x1 & 0xFFFF;
        const int32_t fraction1 = f1 == 0 ? 0xFFFF : f1;
        const int32_t pixel0 = x0 & ~0xFFFF;
        firstFull = static_cast<int16_t>((x0 >> 16) + 1);
        last = static_cast<int16_t>((x1 >> 16) - (f1 == 0 ? 1 : 0));
        const auto interior = static_cast<int16_t>(last - firstFull);
        count = interior < 0 ? 1 : interior + 2;
        firstCentreX = interior > 0 ? pixel0 + 0x18000 : 0;
        trailX = fraction1 <= kHalf ? x1 : static_cast<int32_t>(last) * 0x10000 + kHalf;
        if (interior >= 0)
            leadX = fraction0 >= kHalf ? x0 : pixel0 + kHalf;
        else if (fraction0 > kHalf)
            leadX = x0;
        else
            leadX = fraction1 < kHalf ? x1 : pixel0 + kHalf;
    }
    // Sample k: its x and its column.
    void at(int32_t k, int32_t* x, int32_t* column) const {
        if (k == 0) {
            *x = leadX;
            *column = firstColumn;
        } else if (k == count - 1) {
            *x = trailX;
            *column = last;
        } else {
            *x = firstCentreX + (k - 1) * 0x10000;
            *column = firstFull + k - 1;
        }
    }
};

// The texel of one sample: the camera depth of the front span (the mean
// with the span behind, where there is one) and the slopes from the depth
// one pixel away on either side in x and in y; written when its column is
// on the map. Answers the depth written.
struct TexelWriter {
    float gy; // the screen-depth change per pixel along y, then along x
    float gx;
    CameraDepth toCamera;
    SpanDepth frontDepth;
    SpanDepth behindDepth;
    bool hasBehind;
    DepthTexel* row;
    int32_t width;

    float write(int32_t x, int32_t column) const {
        const float d = frontDepth.at(x);
        const float z0 = toCamera(d);
        const float zR = toCamera(d + gx);
        const float zL = toCamera(d - gx);
        const float zU = toCamera(d + gy);
        const float zD = toCamera(d - gy);
        const float z = hasBehind ? (z0 + toCamera(behindDepth.at(x))) / 2.0f : z0;
        if (column >= 0 && column < width)
            row[column] =
                DepthTexel{z, slopeOf(largerSide(zL, z0, zR)), slopeOf(largerSide(zD, z0, zU))};
        return z;
    }
};

// What a run of texels adds to the map's drawn window and depth range.
void coverColumns(DepthInfo* info, int32_t width, int32_t firstColumn, int32_t lastColumn,
                  int32_t line) {
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastColumn = lastColumn >= width ? width - 1 : lastColumn;
    if (lastColumn > info->maxX) info->maxX = lastColumn;
    if (firstColumn < info->minX) info->minX = firstColumn;
    if (line > info->maxY) info->maxY = line;
    if (line < info->minY) info->minY = line;
}

void coverDepth(DepthInfo* info, float d) {
    if (d > info->largestDepth) info->largestDepth = d;
    if (d < info->smallestDepth) info->smallestDepth = d;
}

} // namespace

ZvStatus DepthOutput(OutputDesc* od, const OutputSpec* outSpec, int32_t flags) {
    std::memset(reinterpret_cast<char*>(od) + sizeof(ObjectHeader), 0,
                sizeof(OutputDesc) - sizeof(ObjectHeader));
    od->width = outSpec->width;
    od->height = outSpec->height;
    od->pixelAspectX = outSpec->pixelAspectX;
    od->pixelAspectY = outSpec->pixelAspectY;
    od->firstColumn = 0;
    od->firstRow = 0;
    od->lastColumn = static_cast<int16_t>(outSpec->width - 1);
    od->lastRow = static_cast<int16_t>(outSpec->height - 1);
    od->outputMode = outSpec->outputMode;
    const bool scan = (flags & DEPTH_FLAG_NO_SCAN) == 0;
    od->startFrame = scan ? startFrameVisible : frameNothing;
    od->scanLine = scan ? recons : lineNothing;
    od->endFrame = scan ? endFrameVisible : frameNothing;
    const bool resolve = (flags & DEPTH_FLAG_NO_RESOLVE) == 0;
    od->startVisible = resolve ? startVisible : frameNothing;
    od->addSpan = resolve ? addSpan : dropSpan;
    od->flushLine = resolve ? flushLine : lineNothing;
    od->endVisible = resolve ? endVisible : endNothing;
    od->drawVisible = (flags & DEPTH_FLAG_NO_TEXELS) == 0 ? depthDrawSpans : drawNothing;
    od->beginRuns = beginNothing;
    od->emitRun = emitNothing;
    od->endRuns = endNothing;
    return 0;
}

ZvStatus depthDrawSpans(Renderer* renderer, OutputDesc* /*desc*/, Span* front, int32_t x0,
                        int32_t x1) {
    Skeleton* s = rendererSkeleton(renderer);
    if (front == nullptr || x1 <= x0 || s == nullptr || s->depthMap == nullptr ||
        s->clipInfo == nullptr)
        return 0;
    Table* map = s->depthMap;
    auto* info = static_cast<DepthInfo*>(map->formatExtra);
    const int32_t width = map->resolution[0];
    const int32_t line = s->line;
    if (info == nullptr || map->data == nullptr || line < 0 || line >= map->resolution[1]) return 0;
    ClipInfo* clip = s->clipInfo;
    renderer->globals.cameraToWorld = clip->inverseView;
    renderer->globals.directionMatrix = clip->viewToWorld;

    Span* behind = front->next;
    // The screen-depth change per pixel along y, then along x.
    float g[2] = {0.0f, 0.0f};
    Prim* prim = front->prim;
    if (prim != nullptr && prim->primClass->depthPlane != nullptr &&
        prim->primClass->depthPlane(prim, g) != 0)
        g[0] = g[1] = 0.0f;

    const TexelWriter texels{g[0],
                             g[1],
                             CameraDepth(clip),
                             SpanDepth(front),
                             SpanDepth(behind != nullptr ? behind : front),
                             behind != nullptr,
                             reinterpret_cast<DepthTexel*>(map->data) +
                                 static_cast<size_t>(line) * width,
                             width};
    const Samples samples(x0, x1);
    if (samples.count == 1) {
        // Inside one pixel (most stretches of a small triangle): one sample.
        if (renderer->abortCheck != nullptr && renderer->abortCheck(renderer->appObject) != 0)
            return TERMINATE;
        const float z = texels.write(samples.leadX, samples.firstColumn);
        coverColumns(info, width, samples.firstColumn, samples.firstColumn, line);
        coverDepth(info, z);
        return 0;
    }
    for (int32_t first = 0; first < samples.count; first += kRunSamples) {
        if (renderer->abortCheck != nullptr && renderer->abortCheck(renderer->appObject) != 0)
            return TERMINATE;
        const int32_t n = samples.count - first < kRunSamples ? samples.count - first : kRunSamples;
        int32_t firstColumn = 0, lastColumn = 0;
        float firstDepth = 0.0f, lastDepth = 0.0f;
        for (int32_t k = first; k < first + n; ++k) {
            int32_t x = 0, column = 0;
            samples.at(k, &x, &column);
            const float z = texels.write(x, column);
            if (k == first) {
                firstColumn = column;
                firstDepth = z;
            }
            lastColumn = column;
            lastDepth = z;
        }
        coverColumns(info, width, firstColumn, lastColumn, line);
        coverDepth(info, firstDepth);
        coverDepth(info, lastDepth);
    }
    return 0;
}
