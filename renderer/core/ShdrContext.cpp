// Creation, sizing and destruction of shading contexts.
#include "renderer/core/ShdrContext.h"

#include <cstring>

#include "renderer/core/RayRecord.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/system/ZbMemory.h"

namespace {

void* newZeroed(size_t bytes) {
    void* p = allocBytes(bytes);
    // Zeroing makes each pointer in a new record null and each count 0, which the exists checks
    // and the sizing rely on.
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

// Typed access to one array slot of a context.
template <typename T, T* ShdrContext::*Member> struct Slot {
    // Each instance of the template turns one member pointer into plain functions, so a single
    // table can handle arrays of different element types.
    static bool exists(const ShdrContext* c) { return c->*Member != nullptr; }
    static bool make(ShdrContext* c, size_t bytes) {
        c->*Member = static_cast<T*>(newZeroed(bytes));
        return c->*Member != nullptr;
    }
    static void drop(ShdrContext* c) {
        freeBytes(c->*Member);
        // A null slot is what exists reads as absent, so a dropped array can be made again.
        c->*Member = nullptr;
    }
};

// One array of a context: its flag, its slot and its size per sample.
struct ArrayEntry {
    int32_t flag;
    bool (*exists)(const ShdrContext*);
    bool (*make)(ShdrContext*, size_t);
    void (*drop)(ShdrContext*);
    size_t bytesPerSample;
};

#define SHDR_ARRAY(flag, type, member, size)                                                       \
    {                                                                                              \
        flag, Slot<type, &ShdrContext::member>::exists, Slot<type, &ShdrContext::member>::make,    \
            Slot<type, &ShdrContext::member>::drop, size                                           \
    }

// Arrays by flag; entries of one flag are made and dropped together.
const ArrayEntry kArrays[] = {
    SHDR_ARRAY(VAR_POSITION, float, positions, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_NORMAL, float, normals, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_REFLECT, float, reflections, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_NDOTV, float, nDotV, sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, uv, 2 * sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, uvRight, 2 * sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, depthRight, sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, uvDown, 2 * sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, depthDown, sizeof(float)),
    SHDR_ARRAY(VAR_UV, float, footprints, 2 * sizeof(float)),
    SHDR_ARRAY(VAR_COLOR, float, colors, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_TANGENTS, float, tangentsU, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_TANGENTS, float, tangentsV, 3 * sizeof(float)),
    SHDR_ARRAY(VAR_FOURVEC, float, fourVecs, 4 * sizeof(float)),
    SHDR_ARRAY(VAR_COLOR_PAIRS, float, colorPairs, 8 * sizeof(float)),
    SHDR_ARRAY(VAR_RAYS, RayRecord, rays, sizeof(RayRecord)),
    SHDR_ARRAY(VAR_HITS, HitRecord, hits, sizeof(HitRecord)),
    SHDR_ARRAY(VAR_BACKFACE, uint8_t, backFaces, 1),
};

#undef SHDR_ARRAY

// Makes the missing arrays of one flag; on a failure the arrays of that flag
// made here are freed again, so the flag is either whole or absent.
bool makeFlagArrays(ShdrContext* c, int32_t flag) {
    // Six is the largest number of table entries under one flag, reached by VAR_UV. A seventh
    // entry for a flag needs a larger array here.
    const ArrayEntry* made[6];
    int32_t madeCount = 0;
    for (const ArrayEntry& e : kArrays) {
        // Arrays left from earlier sizings are kept with their contents. They always fit, since
        // their size depends only on the fixed capacity.
        if (e.flag != flag || e.exists(c)) continue;
        if (!e.make(c, e.bytesPerSample * static_cast<size_t>(c->capacity))) {
            // Only arrays made in this call are dropped; those that existed before stay.
            for (int32_t i = 0; i < madeCount; ++i)
                made[i]->drop(c);
            return false;
        }
        made[madeCount++] = &e;
    }
    return true;
}

// The distinct flags that own arrays, in table order.
constexpr int32_t kArrayFlags[] = {VAR_POSITION,    VAR_NORMAL, VAR_REFLECT,  VAR_NDOTV,
                                   VAR_UV,          VAR_COLOR,  VAR_TANGENTS, VAR_FOURVEC,
                                   VAR_COLOR_PAIRS, VAR_RAYS,   VAR_HITS,     VAR_BACKFACE};

} // namespace

ShdrContext* newShdrContext(int32_t capacity) {
    if (capacity < 1) return nullptr;
    auto* c = static_cast<ShdrContext*>(newZeroed(sizeof(ShdrContext)));
    if (c == nullptr) return nullptr;
    // The item list has one entry per sample, so a batch in which each item has at least one
    // sample of its own cannot outgrow it.
    c->items = static_cast<ShdrItem*>(newZeroed(sizeof(ShdrItem) * static_cast<size_t>(capacity)));
    if (c->items == nullptr) {
        freeBytes(c);
        return nullptr;
    }
    c->capacity = capacity;
    return c;
}

ZvStatus sizeShdrContext(ShdrContext* c, int32_t word, int32_t floatsPerVertex) {
    const int32_t b = extraVarCount(word, floatsPerVertex);
    // Nothing is done when each kept flag of the word is already in force and the extras suffice.
    // With layoutFlags 0x3000, a word of 0x2000 leaves no missing bit and returns here, keeping
    // 0x3000.
    if ((word & ~c->layoutFlags & SHDR_KEPT_FLAGS) == 0 && c->extraCount >= b) return 0;
    // The flags are replaced, not merged, but no array is freed. Going from 0x3000 to 0x4000 keeps
    // the position and normal arrays, and a later 0x1000 finds them through exists.
    c->layoutFlags = word & SHDR_KEPT_FLAGS;

    for (const int32_t flag : kArrayFlags) {
        if (!(word & flag)) continue;
        if (!makeFlagArrays(c, flag)) {
            c->layoutFlags &= ~flag;
            return NO_MEMORY;
        }
    }

    // The count can be 0 or negative, and then no extras are needed.
    if (b > 0 && c->extraCount < b) {
        const size_t bytes =
            static_cast<size_t>(b) * static_cast<size_t>(c->capacity) * sizeof(float);
        // With capacity 64 and b = 2 the block holds 128 floats, and extra 1 of sample 5 is at 1 x
        // 64 + 5 = 69. Since the stride is the capacity, growing b moves no earlier extra to
        // another index. New space is not zeroed, unlike the other arrays.
        void* grown = c->extras == nullptr ? allocBytes(bytes) : reallocBytes(c->extras, bytes);
        if (grown == nullptr) {
            // The old block is given up too. With extraCount at 0 the early return cannot hide the
            // shortage from the next sizing that needs extras.
            freeBytes(c->extras);
            c->extras = nullptr;
            c->extraCount = 0;
            return NO_MEMORY;
        }
        c->extras = static_cast<float*>(grown);
        c->extraCount = b;
    }
    return 0;
}

ZvStatus freeShdrContext(ShdrContext* c) {
    if (c == nullptr) return 0;
    // Arrays that were never made are dropped as null pointers, so freeBytes has to accept null.
    // The lights and renderGlobals pointers are not freed, as the context does not own them.
    for (const ArrayEntry& e : kArrays)
        e.drop(c);
    freeBytes(c->extras);
    freeBytes(c->items);
    freeBytes(c);
    return 0;
}

// Named floats of a word: position (or position and normal), then the rest.
int32_t extraVarCount(int32_t word, int32_t floatsPerVertex) {
    // Position always counts as 3 floats, whether or not the word has VAR_POSITION. For VAR_NORMAL
    // and VAR_UV with 10 floats per vertex, named is 6 + 2 = 8 and 2 extras remain.
    int32_t named = (word & VAR_NORMAL) ? 6 : 3;
    if (word & VAR_REFLECT) named += 3;
    if (word & VAR_NDOTV) named += 1;
    if (word & VAR_UV) named += 2;
    if (word & VAR_COLOR) named += 3;
    if (word & VAR_FOURVEC) named += 4;
    if (word & VAR_TANGENTS) named += 6;
    // Colour pairs, rays, hits and back faces are not subtracted, so asking for them does not
    // change the result.
    return floatsPerVertex - named;
}
