// Occluder caches, cached shadow rays and the percentage-closer filter.
#include "renderer/procs/LightShadows.h"

#include <cmath>
#include <cstring>

#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ShaderTable.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/procs/Trace.h"
#include "renderer/system/OurRand.h"
#include "renderer/table/Table.h"

namespace {

// A signed 16-bit draw of the random word.
int32_t draw(int16_t* word) {
    uint16_t state = static_cast<uint16_t>(*word);
    const int16_t r = static_cast<int16_t>(ourRand(&state));
    *word = static_cast<int16_t>(state);
    return r;
}

struct Texel {
    float depth;
    int16_t slopeX;
    int16_t slopeY;
};

// Calls visit(k, j, texel) for every grid point that falls on the stored
// window, rows bottom up: a row before the window is skipped and one past it
// ends the walk; within a row a point before the window is skipped and one
// past it ends the row.
template <typename Visit>
void walkGrid(const Table* map, float x0, float y0, float e, int32_t n, Visit visit) {
    const int32_t w = map->resolution[0];
    const int32_t h = map->lastDim >= 1 ? map->resolution[1] : 1;
    for (int32_t j = 0; j < n; ++j) {
        const float ry = y0 + float(j) * e;
        if (!(ry >= 0.0f)) continue; // before the window, or not a number
        if (ry >= float(h)) return;
        const size_t row = static_cast<size_t>(ry) * size_t(w);
        for (int32_t k = 0; k < n; ++k) {
            const float rx = x0 + float(k) * e;
            if (!(rx >= 0.0f)) continue;
            if (rx >= float(w)) break;
            const unsigned char* p = map->data + (row + static_cast<size_t>(rx)) * 8;
            Texel t{};
            std::memcpy(&t.depth, p, 4);
            std::memcpy(&t.slopeX, p + 4, 2);
            std::memcpy(&t.slopeY, p + 6, 2);
            visit(k, j, t);
        }
    }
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

float shadowFraction(const Table* map, const DepthInfo& info, const ShadowFilter& filter, float x,
                     float y, float z, int16_t* random) {
    const int32_t n =
        filter.side > 0
            ? (filter.side > SHADOW_FILTER_MAX_SIDE ? SHADOW_FILTER_MAX_SIDE : filter.side)
            : 1;
    const float r = filter.width;
    const float e = r / float(n);
    const float x0 = x + e / 2.0f - r / 2.0f - float(info.windowX);
    const float y0 = y + e / 2.0f - r / 2.0f - float(info.windowY);

    // Pass 1: the mean slopes of the non-empty texels under the grid.
    float sumX = 0.0f, sumY = 0.0f;
    int32_t filled = 0;
    walkGrid(map, x0, y0, e, n, [&](int32_t, int32_t, const Texel& t) {
        if (t.depth == 0.0f) return;
        sumX += float(t.slopeX);
        sumY += float(t.slopeY);
        ++filled;
    });
    if (filled == 0) return 0.0f;
    const float sx = sumX / float(filled);
    const float sy = sumY / float(filled);

    // Pass 2: each grid point against its texel, with a jittered bias.
    const float half = float(n - 1) / 2.0f;
    int32_t shadowed = 0, inside = 0;
    walkGrid(map, x0, y0, e, n, [&](int32_t k, int32_t j, const Texel& t) {
        ++inside;
        if (t.depth == 0.0f) return; // nothing was drawn there: lit
        const float expected =
            z + sx * (half - float(k)) + sy * (half - float(j)) - (std::fabs(sx) + std::fabs(sy));
        const float bias = filter.minBias + float(draw(random) + 32768) / 65536.0f *
                                                (filter.maxBias - filter.minBias);
        if (expected - bias > t.depth) ++shadowed;
    });
    const int32_t total = filter.perInside ? inside : n * n;
    if (total == 0) return 0.0f;
    float f = float(shadowed) / float(total);
    if (f > 0.0f && f < 1.0f) {
        f += filter.noise * float(draw(random)) / 65536.0f;
        if (f > 1.0f) f = 1.0f;
        if (f < 0.0f) f = 0.0f;
    }
    return f;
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
