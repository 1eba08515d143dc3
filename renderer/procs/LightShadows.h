// What the shadowed lights share: the occluder cache of their shadow rays
// (one slot per ray level), the shadow ray of one sample that tries the
// cached occluder before the scene, and the percentage-closer filter over a
// depth map.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/system/ZvStatus.h"

struct DepthInfo;
struct HeldTable;
struct ShdrContext;
struct Prim;
struct Proc;
struct RayRecord;
struct RenderGlobals;
struct Table;
struct ViewBox;

// Invariant: slots holds count entries, each the last occluder found for
// rays of that level or null; count is 0 exactly when slots is null.
struct OccluderCache {
    Prim** slots;
    int32_t count;
};

// A cache of n empty slots (NO_MEMORY), and its release (the record zeroed).
ZvStatus makeOccluderCache(OccluderCache* cache, int32_t n);
void freeOccluderCache(OccluderCache* cache);

// The slots a light keeps: the renderer's ray tree depth (below 0 counts as
// 0) + 2, and the slot of a ray level: the level capped at depth + 1.
int32_t occluderSlots(const Proc* proc);
int32_t occluderSlot(const Proc* proc, int32_t level);

// Dims color along ray: the cached occluder of the slot is tried first, and
// its trial stands only when it names an occluder; else the scene's top
// primitive is traced with the colour as it was. The slot then holds the
// occluder that blocked the ray, or null.
ZvStatus castLightShadow(RenderGlobals* globals, OccluderCache* cache, int32_t slot,
                         const RayRecord& ray, float color[4]);

// The largest grid side the filter walks: 64 x 64 points per sample already
// resolve a partial shadow finer than any map can; a description asking for
// billions of points must not stall the shading.
constexpr int32_t SHADOW_FILTER_MAX_SIDE = 64;

// The settings of the filter.
struct ShadowFilter {
    float width;  // filter width in texels, at least 1
    int32_t side; // grid side n
    float minBias;
    float maxBias;
    float noise;
    bool perInside; // divide by the grid points inside the map, not n x n
};

// What every lookup of one filter shares, worked out once for a batch of
// them. Invariant: side is the grid side clamped to 1..SHADOW_FILTER_MAX_SIDE;
// step[i] = i e and centre[i] = (side - 1) / 2 - i for i < side, with the
// spacing e = width / side; lowBias and highBias are the least and greatest
// bias that a draw gives, and decidable says that every draw's bias lies
// between them (finite settings).
struct PreparedShadowFilter {
    ShadowFilter filter;
    int32_t side;
    float halfStep;  // e / 2
    float halfWidth; // width / 2
    float minBias;
    float range; // maxBias - minBias
    float lowBias;
    float highBias;
    bool decidable;
    float step[SHADOW_FILTER_MAX_SIDE];
    float centre[SHADOW_FILTER_MAX_SIDE];

    // The bias of a draw u in 0..65535.
    float biasOf(int32_t u) const { return minBias + float(u) / 65536.0f * range; }
};

PreparedShadowFilter prepareShadowFilter(const ShadowFilter& filter);

// A light's prepared filter, kept across its batches. Invariant: when made,
// prepared was made from prepared.filter.
struct KeptShadowFilter {
    bool made;
    PreparedShadowFilter prepared;
};

// Whether two filters have the same settings, bit for bit.
inline bool sameShadowFilter(const ShadowFilter& a, const ShadowFilter& b) {
    auto same = [](float x, float y) {
        uint32_t u, v;
        std::memcpy(&u, &x, sizeof u);
        std::memcpy(&v, &y, sizeof v);
        return u == v;
    };
    return same(a.width, b.width) && a.side == b.side && same(a.minBias, b.minBias) &&
           same(a.maxBias, b.maxBias) && same(a.noise, b.noise) && a.perInside == b.perInside;
}

// Prepares the kept filter from the settings.
const PreparedShadowFilter& remakeShadowFilter(KeptShadowFilter* kept, const ShadowFilter& filter);

// The kept filter, prepared again first when it was not made or was made
// from other settings.
inline const PreparedShadowFilter& keptShadowFilter(KeptShadowFilter* kept,
                                                    const ShadowFilter& filter) {
    if (kept->made && sameShadowFilter(kept->prepared.filter, filter)) return kept->prepared;
    return remakeShadowFilter(kept, filter);
}

// The shadowed fraction at map coordinates (x, y) for receiver depth z.
// The stored table covers the window that its depth block records; an
// empty texel (depth 0) counts as a lit grid point. random is the word the
// bias and noise draw from. The second form prepares the filter first.
float shadowFraction(const Table* map, const DepthInfo& info, const PreparedShadowFilter& filter,
                     float x, float y, float z, int16_t* random);
float shadowFraction(const Table* map, const DepthInfo& info, const ShadowFilter& filter, float x,
                     float y, float z, int16_t* random);

// A depth map by name from the frame cache or its file (data type 10, no
// sampler), held by the light until dropTable gives it back. A table of
// another data type, or one with texels but no texel memory, is refused.
ZvStatus takeDepthMap(const Proc* proc, HeldTable* held, const char* name);
// The depth block of a held map, or null; a map of 0 x 0 texels has no data.
const DepthInfo* depthMapInfo(const Table* map);
bool depthMapEmpty(const Table* map);
// The view box a map was drawn through: a perspective camera of the given
// field of view over the map's whole raster, between its near and far
// distances.
ZvStatus fitMapViewBox(ViewBox* box, const DepthInfo& info, float fov);

// The shadow ray of sample i of a batch towards a light: from the sample's
// position (one unit along dir when it has no hit primitive), with the
// sample's hit primitive as origin, weight 1, the given depth word and
// distance limit.
void sampleShadowRay(const ShdrContext* ctx, int32_t i, const float dir[3], int32_t depth,
                     float maxDistance, RayRecord* ray);

// The level of sample i's own ray (0 when the batch carries none).
int32_t sampleRayLevel(const ShdrContext* ctx, int32_t i);
