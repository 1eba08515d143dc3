// Occluder caches, cached shadow rays and the percentage-closer filter.
#include "renderer/procs/LightShadows.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/ViewBox.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ShaderTable.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/procs/Trace.h"
#include "renderer/system/OurRand.h"
#include "renderer/table/Table.h"

namespace {

// A signed 16-bit draw of the generator's state.
int32_t drawSigned(uint16_t* state) {
    return static_cast<int16_t>(ourRand(state));
}

float texelDepth(const unsigned char* texel) {
    float depth;
    std::memcpy(&depth, texel, sizeof depth);
    return depth;
}

// Whether a texel's depth is 0 (either sign), read as bits: nothing was
// drawn there.
bool texelEmpty(const unsigned char* texel) {
    uint32_t bits;
    std::memcpy(&bits, texel, sizeof bits);
    return (bits & 0x7FFFFFFFu) == 0;
}

// The grid points along one axis that fall on the stored window, in grid
// order: a point before the window is skipped and the first one past it ends
// the axis. Invariant: index[0..count) rises, and at[i] is the byte offset of
// point index[i]'s texel coordinate times stride (texels of 8 bytes).
struct GridSpan {
    int32_t count;
    int32_t index[SHADOW_FILTER_MAX_SIDE];
    size_t at[SHADOW_FILTER_MAX_SIDE];
};

// The points origin + i e of the filter's grid on a window side of limit
// texels.
GridSpan gridSpan(const PreparedShadowFilter& p, float origin, int32_t limit, int32_t stride) {
    GridSpan span;
    span.count = 0;
    for (int32_t i = 0; i < p.side; ++i) {
        const float at = origin + p.step[i];
        if (!(at >= 0.0f)) continue; // before the window, or not a number
        if (at >= float(limit)) break;
        span.index[span.count] = i;
        span.at[span.count] = size_t(static_cast<int64_t>(at)) * size_t(stride) * 8;
        ++span.count;
    }
    return span;
}

// The same points when all N = side of them lie on the window, with N known
// so that the loop unrolls; false when one does not (the caller then walks
// the general span).
template <int32_t N>
bool wholeSpan(const PreparedShadowFilter& p, float origin, int32_t limit, int32_t stride,
               GridSpan* span) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < N; ++i) {
        const float at = origin + p.step[i];
        if (!(at >= 0.0f) || at >= float(limit)) return false;
        span->index[i] = i;
        span->at[i] = size_t(static_cast<int64_t>(at)) * size_t(stride) * 8;
    }
    span->count = N;
    return true;
}

// One lookup of the filter: the grid points on the window and what they are
// compared with.
struct GridFilter {
    const unsigned char* texels;
    const GridSpan& cols;
    const GridSpan& rows;
    float z;
    const PreparedShadowFilter& p;
};

// Calls visit(j, k, texel) for the grid's points on the window, rows bottom
// up and each row left to right, until visit answers false; answers whether
// every point was visited. N > 0: the whole N x N grid, loops of known length.
template <int32_t N, typename Visit> bool eachPoint(const GridFilter& g, Visit visit) {
    const int32_t nCols = N > 0 ? N : g.cols.count;
    const int32_t nRows = N > 0 ? N : g.rows.count;
#pragma GCC unroll 8
    for (int32_t j = 0; j < nRows; ++j) {
        const unsigned char* row = g.texels + g.rows.at[j];
#pragma GCC unroll 8
        for (int32_t k = 0; k < nCols; ++k)
            if (!visit(j, k, row + g.cols.at[k])) return false;
    }
    return true;
}

// The shadowed fraction of a grid lookup; N > 0 says that the whole N x N
// grid lies on the window (so the loops have a known length), 0 that the
// spans give the points. state is the generator, drawn once per non-empty
// texel in grid order and once more for the noise of a partial shadow.
template <int32_t N> float filterGrid(const GridFilter& g, uint16_t* state) {
    const PreparedShadowFilter& p = g.p;

    // Pass 1: the mean slopes of the non-empty texels under the grid. The
    // slopes are 16-bit integers, so the partial sums of up to 512 of them
    // stay integers below 2^24 that a float holds exactly: summing them as
    // integers gives the very value that adding them one by one in floating
    // point does.
    using Sum = std::conditional_t<(N > 0 && N * N <= 512), int32_t, float>;
    Sum sumX = 0, sumY = 0;
    int32_t filled = 0;
    eachPoint<N>(g, [&](int32_t, int32_t, const unsigned char* t) {
        if (texelEmpty(t)) return true;
        int16_t slope[2];
        std::memcpy(slope, t + 4, sizeof slope);
        sumX += Sum(slope[0]);
        sumY += Sum(slope[1]);
        ++filled;
        return true;
    });
    if (filled == 0) return 0.0f;
    const float sx = float(sumX) / float(filled);
    const float sy = float(sumY) / float(filled);

    // Pass 2: each non-empty grid point against its texel, with a bias
    // jittered by one draw. The expected depth z + sx (h - k) + sy (h - j) -
    // (|sx| + |sy|) is summed left to right; its column part z + sx (h - k)
    // is the same on every row, its row part sy (h - j) on every column.
    const float spread = std::fabs(sx) + std::fabs(sy);
    float alongX[N > 0 ? N : SHADOW_FILTER_MAX_SIDE];
    float alongY[N > 0 ? N : SHADOW_FILTER_MAX_SIDE];
#pragma GCC unroll 8
    for (int32_t k = 0; k < (N > 0 ? N : g.cols.count); ++k)
        alongX[k] = g.z + sx * p.centre[N > 0 ? k : g.cols.index[k]];
#pragma GCC unroll 8
    for (int32_t j = 0; j < (N > 0 ? N : g.rows.count); ++j)
        alongY[j] = sy * p.centre[N > 0 ? j : g.rows.index[j]];
    auto expectedAt = [&](int32_t j, int32_t k) { return alongX[k] + alongY[j] - spread; };

    // Most points are decided whatever the draw (see PreparedShadowFilter);
    // when every point is, the draws only advance the generator.
    uint16_t s = *state;
    int32_t shadowed = 0;
    bool decided = p.decidable;
    if (decided) {
        decided = eachPoint<N>(g, [&](int32_t j, int32_t k, const unsigned char* t) {
            if (texelEmpty(t)) return true;
            const float depth = texelDepth(t);
            const float expected = expectedAt(j, k);
            if (expected - p.highBias > depth) {
                ++shadowed;
                return true;
            }
            return !(expected - p.lowBias > depth);
        });
        if (decided) ourRandSkip(&s, filled);
    }
    if (!decided) {
        shadowed = 0;
        eachPoint<N>(g, [&](int32_t j, int32_t k, const unsigned char* t) {
            if (texelEmpty(t)) return true; // nothing was drawn there: lit
            const float depth = texelDepth(t);
            const float expected = expectedAt(j, k);
            const float bias = p.biasOf(drawSigned(&s) + 32768);
            if (expected - bias > depth) ++shadowed;
            return true;
        });
    }
    const int32_t count = N > 0 ? N * N : g.cols.count * g.rows.count;
    const int32_t total = p.filter.perInside ? count : p.side * p.side;
    float f = float(shadowed) / float(total);
    if (f > 0.0f && f < 1.0f) {
        f += p.filter.noise * float(drawSigned(&s)) / 65536.0f;
        if (f > 1.0f) f = 1.0f;
        if (f < 0.0f) f = 0.0f;
    }
    *state = s;
    return f;
}

// Where one lookup reads: the map's texels, the first grid point (x0, y0) in
// window texels, the window's w x h texels and the depth z.
struct LookupAt {
    const unsigned char* texels;
    float x0, y0;
    int32_t w, h;
    float z;
};

// The lookup of an N x N grid into *f when the grid lies all on the window;
// false (nothing drawn) when it does not.
template <int32_t N>
bool wholeLookup(const PreparedShadowFilter& p, const LookupAt& at, uint16_t* state, float* f) {
    GridSpan cols, rows;
    if (!wholeSpan<N>(p, at.x0, at.w, 1, &cols) || !wholeSpan<N>(p, at.y0, at.h, at.w, &rows))
        return false;
    *f = filterGrid<N>(GridFilter{at.texels, cols, rows, at.z, p}, state);
    return true;
}

int32_t rayTreeDepthOf(const Proc* proc) {
    const Renderer* renderer = globalsRenderer(proc->owner);
    const int32_t depth = renderer != nullptr ? renderer->rayTreeDepth : 0;
    return depth < 0 ? 0 : depth;
}

} // namespace

ZvStatus makeOccluderCache(OccluderCache* cache, int32_t n) {
    freeOccluderCache(cache);
    if (n <= 0) return 0;
    cache->slots = static_cast<Prim**>(procAlloc(sizeof(Prim*) * size_t(n)));
    if (cache->slots == nullptr) return NO_MEMORY;
    std::memset(cache->slots, 0, sizeof(Prim*) * size_t(n));
    cache->count = n;
    return 0;
}

void freeOccluderCache(OccluderCache* cache) {
    procFree(cache->slots);
    cache->slots = nullptr;
    cache->count = 0;
}

int32_t occluderSlots(const Proc* proc) {
    return rayTreeDepthOf(proc) + 2;
}

int32_t occluderSlot(const Proc* proc, int32_t level) {
    const int32_t cap = rayTreeDepthOf(proc) + 1;
    if (level < 0) return 0;
    return level > cap ? cap : level;
}

ZvStatus castLightShadow(RenderGlobals* globals, OccluderCache* cache, int32_t slot,
                         const RayRecord& ray, float color[4]) {
    Prim** held =
        cache->slots != nullptr && slot >= 0 && slot < cache->count ? &cache->slots[slot] : nullptr;
    if (held != nullptr && *held != nullptr) {
        RayRecord trial = ray;
        float dimmed[4];
        std::memcpy(dimmed, color, sizeof dimmed);
        Prim* occluder = nullptr;
        int32_t hit = 0;
        const ZvStatus status = traceShadow(globals, *held, &trial, &occluder, dimmed, &hit);
        if (status != 0) return status;
        if (occluder != nullptr) {
            std::memcpy(color, dimmed, sizeof dimmed);
            *held = occluder;
            return 0;
        }
    }
    RayRecord walk = ray;
    Prim* occluder = nullptr;
    int32_t hit = 0;
    const ZvStatus status =
        traceShadow(globals, globals != nullptr ? globals->rootRayNode : nullptr, &walk, &occluder,
                    color, &hit);
    if (status != 0) return status;
    if (held != nullptr) *held = occluder;
    return 0;
}

PreparedShadowFilter prepareShadowFilter(const ShadowFilter& filter) {
    PreparedShadowFilter p{};
    p.filter = filter;
    p.side = filter.side > 0
                 ? (filter.side > SHADOW_FILTER_MAX_SIDE ? SHADOW_FILTER_MAX_SIDE : filter.side)
                 : 1;
    const float r = filter.width;
    const float e = r / float(p.side);
    p.halfStep = e / 2.0f;
    p.halfWidth = r / 2.0f;
    const float half = float(p.side - 1) / 2.0f;
    for (int32_t i = 0; i < p.side; ++i) {
        p.step[i] = float(i) * e;
        p.centre[i] = half - float(i);
    }
    p.minBias = filter.minBias;
    p.range = filter.maxBias - filter.minBias;
    // With finite settings the bias rises (or falls) monotonically with the
    // draw, so it lies between its values at the two ends, and so does each
    // rounded difference with it: a point whose comparison comes out the
    // same at both ends is decided whatever the draw.
    const float endLow = p.biasOf(0), endHigh = p.biasOf(65535);
    p.decidable = std::isfinite(p.range) && std::isfinite(endLow) && std::isfinite(endHigh);
    p.lowBias = endLow < endHigh ? endLow : endHigh;
    p.highBias = endLow < endHigh ? endHigh : endLow;
    return p;
}

const PreparedShadowFilter& remakeShadowFilter(KeptShadowFilter* kept, const ShadowFilter& filter) {
    kept->prepared = prepareShadowFilter(filter);
    kept->made = true;
    return kept->prepared;
}

float shadowFraction(const Table* map, const DepthInfo& info, const PreparedShadowFilter& p,
                     float x, float y, float z, int16_t* random) {
    const float x0 = x + p.halfStep - p.halfWidth - float(info.windowX);
    const float y0 = y + p.halfStep - p.halfWidth - float(info.windowY);
    const LookupAt at{
        map->data, x0, y0, map->resolution[0], map->lastDim >= 1 ? map->resolution[1] : 1, z};
    uint16_t state = static_cast<uint16_t>(*random);
    float f = 0.0f;
    bool whole = false;
    switch (p.side) { // the common sides, 3 the lights' default, with loops of known length
    case 1:
        whole = wholeLookup<1>(p, at, &state, &f);
        break;
    case 2:
        whole = wholeLookup<2>(p, at, &state, &f);
        break;
    case 3:
        whole = wholeLookup<3>(p, at, &state, &f);
        break;
    case 4:
        whole = wholeLookup<4>(p, at, &state, &f);
        break;
    default:
        break;
    }
    if (!whole) { // a grid partly off the window, or of another side
        const GridSpan cols = gridSpan(p, x0, at.w, 1);
        if (cols.count == 0) return 0.0f;
        const GridSpan rows = gridSpan(p, y0, at.h, at.w);
        if (rows.count == 0) return 0.0f;
        f = filterGrid<0>(GridFilter{map->data, cols, rows, z, p}, &state);
    }
    *random = static_cast<int16_t>(state);
    return f;
}

float shadowFraction(const Table* map, const DepthInfo& info, const ShadowFilter& filter, float x,
                     float y, float z, int16_t* random) {
    return shadowFraction(map, info, prepareShadowFilter(filter), x, y, z, random);
}

ZvStatus takeDepthMap(const Proc* proc, HeldTable* held, const char* name) {
    dropTable(proc, held, name, nullptr);
    TableCache* cache = proc->owner != nullptr ? proc->owner->frameCache : nullptr;
    const ZvStatus status =
        getShaderTable(&held->table, &held->key, name, nullptr, cache,
                       globalsLibContext(proc->owner), TD_DEPTH, 0, SAMPLE_NONE, 0, nullptr);
    if (status != 0) {
        held->table = nullptr;
        held->key = nullptr;
        return status;
    }
    held->cache = cache;
    const Table* map = held->table;
    const bool texels = map->resolution[0] > 0 && map->lastDim >= 1 && map->resolution[1] > 0;
    if (map->dataType != TD_DEPTH || map->formatExtra == nullptr ||
        (texels && map->data == nullptr)) {
        dropTable(proc, held, name, nullptr);
        return tableStatus(NOT_SUPPORTED);
    }
    return 0;
}

const DepthInfo* depthMapInfo(const Table* map) {
    return map != nullptr ? static_cast<const DepthInfo*>(map->formatExtra) : nullptr;
}

bool depthMapEmpty(const Table* map) {
    return map == nullptr || map->resolution[0] <= 0 || map->lastDim < 1 || map->resolution[1] <= 0;
}

ZvStatus fitMapViewBox(ViewBox* box, const DepthInfo& info, float fov) {
    Camera camera{};
    camera.type = CAMERA_PERSPECTIVE;
    camera.fov = fov;
    camera.nearDist = info.nearDistance;
    camera.farDist = info.farDistance;
    OutputSpec output{};
    output.width = static_cast<int16_t>(info.fullWidth);
    output.height = static_cast<int16_t>(info.fullHeight);
    output.pixelAspectX = 1.0f;
    output.pixelAspectY = 1.0f;
    return setViewBox(box, &output, &camera);
}

void sampleShadowRay(const ShdrContext* ctx, int32_t i, const float dir[3], int32_t depth,
                     float maxDistance, RayRecord* ray) {
    *ray = RayRecord{};
    Prim* origin = ctx->hits != nullptr ? ctx->hits[i].prim : nullptr;
    const float* p = ctx->positions + 3 * i;
    const float step = origin != nullptr ? 0.0f : 1.0f;
    for (int c = 0; c < 3; ++c) {
        ray->origin[c] = p[c] + step * dir[c];
        ray->direction[c] = dir[c];
    }
    ray->depth = depth;
    ray->maxDistance = maxDistance;
    ray->originPrim = origin;
    ray->weight = 1.0f;
}

int32_t sampleRayLevel(const ShdrContext* ctx, int32_t i) {
    return ctx->rays != nullptr ? (ctx->rays[i].depth & ~RAY_DEPTH_SHADOW) : 0;
}
