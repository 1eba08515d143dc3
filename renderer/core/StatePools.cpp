// One-sample shading contexts from block pools.
#include "renderer/core/StatePools.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/system/BlockMgr.h"

namespace {

// Every array of a context has its room; the flags say so.
constexpr int32_t kAllArrays = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                               0x80000 | 0x400000 | 0x800000 | 0x1000000 | 0x8000000;

// The strictest fundamental alignment, so one rounding rule suits every type placed in a block.
constexpr size_t kAlign = alignof(std::max_align_t);

// Rounds up to a multiple of kAlign. With 16, a size of 13 becomes 16, 16 stays and 17 becomes 32.
size_t align(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// Lays out (or, with a null block, measures) the rooms behind the record.
size_t layout(unsigned char* block, int32_t extras) {
    size_t at = align(sizeof(ShdrContext));
    // Advances the offset even without a block, so the measuring and placing passes go through the
    // same steps and agree on the size. An array added here is counted in both.
    auto room = [&](size_t bytes) -> void* {
        void* p = block != nullptr ? block + at : nullptr;
        at += align(bytes);
        return p;
    };
    auto floats = [&](size_t n) { return static_cast<float*>(room(n * sizeof(float))); };
    ShdrContext local{};
    // When measuring, the null pointers land in a throwaway record.
    ShdrContext& c = block != nullptr ? *reinterpret_cast<ShdrContext*>(block) : local;
    c.items = static_cast<ShdrItem*>(room(sizeof(ShdrItem)));
    c.positions = floats(3);
    c.normals = floats(3);
    c.reflections = floats(3);
    c.nDotV = floats(1);
    c.uv = floats(2);
    c.colors = floats(3);
    c.tangentsU = floats(3);
    c.tangentsV = floats(3);
    c.fourVecs = floats(4);
    c.colorPairs = floats(8);
    c.backFaces = static_cast<uint8_t*>(room(1));
    c.rays = static_cast<RayRecord*>(room(sizeof(RayRecord)));
    c.hits = static_cast<HitRecord*>(room(sizeof(HitRecord)));
    c.uvRight = floats(2);
    c.depthRight = floats(1);
    c.uvDown = floats(2);
    c.depthDown = floats(1);
    c.footprints = floats(2);
    c.extras = extras > 0 ? floats(static_cast<size_t>(extras)) : nullptr;
    return at;
}

} // namespace

// The slots.
ZvStatus initStatePools(Renderer* renderer, int32_t firstCount, int32_t growCount) {
    // Slots are overwritten without freeing, so call this before any pool is made or after
    // freeStatePools.
    for (BlockMgr*& pool : renderer->statePools)
        pool = nullptr;
    renderer->currentPool = nullptr;
    // The counts are read when a pool is first selected; changing them later does not touch pools
    // already made.
    renderer->poolFirstCount = firstCount;
    renderer->poolGrowCount = growCount;
    return 0;
}

void freeStatePools(Renderer* renderer) {
    for (BlockMgr*& pool : renderer->statePools) {
        freeBlockMgr(pool);
        pool = nullptr;
    }
    // The current pool is one of the slots just freed, so it must not outlive them.
    renderer->currentPool = nullptr;
}

int32_t statePoolBlockSize(int32_t i) {
    return static_cast<int32_t>(layout(nullptr, i));
}

ZvStatus selectStatePool(Renderer* renderer, int32_t i) {
    if (i < 0 || i >= STATE_POOL_COUNT) return BAD_NUM_VARS;
    // A reference to the slot, so a newly made pool is stored there and reused by the next
    // selection.
    BlockMgr*& pool = renderer->statePools[i];
    if (pool == nullptr) {
        pool =
            newBlockMgr(statePoolBlockSize(i), renderer->poolFirstCount, renderer->poolGrowCount);
        // The previously selected pool stays current when this fails.
        if (pool == nullptr) return NO_MEMORY;
    }
    renderer->currentPool = pool;
    return 0;
}

// A context block of the current pool.
ShdrContext* newPoolShdrContext(Renderer* renderer) {
    BlockMgr* pool = renderer->currentPool;
    if (pool == nullptr) return nullptr;
    int32_t index = 0;
    // The slot index is also the number of extra variables, so finding the slot recovers how the
    // block must be laid out.
    while (index < STATE_POOL_COUNT && renderer->statePools[index] != pool)
        ++index;
    auto* block = static_cast<unsigned char*>(getBlock(pool));
    if (block == nullptr) return nullptr;
    // Clears the arrays behind the record as well, which the constructor below does not reach.
    std::memset(block, 0, static_cast<size_t>(pool->blockSize));
    auto* context = new (block) ShdrContext{};
    // Has to follow the construction, which would otherwise reset the array pointers set here.
    layout(block, index);
    context->capacity = 1;
    context->layoutFlags = kAllArrays;
    context->extraCount = index;
    context->renderGlobals = &renderer->globals;
    return context;
}
