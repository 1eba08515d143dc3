// Shadow-volume description lists.
#include "renderer/scanline/ShadowDescList.h"

#include <cstring>

#include "renderer/scanline/ShadowDesc.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Builds the texts for the first light from the surfaces in use, then repeats them per light from
// the saved colours, without asking for colours again. The surface-to-pair table is fixed by the
// first light, so an index for a later light is only an offset of whole lights. The first light
// must therefore come before the others and before any lookup.
const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};

// The pair of the colour for the light, appended.
ZvStatus appendPair(ShadowDescList* l, const float* rgba, int32_t light) {
    void* grown = l->texts == nullptr
                      ? allocBytes(sizeof(char*) * size_t(l->count + 2))
                      : reallocBytes(l->texts, sizeof(char*) * size_t(l->count + 2));
    if (grown == nullptr) return NO_MEMORY;
    l->texts = static_cast<char**>(grown);
    for (int32_t backface = 0; backface < 2; ++backface) {
        char* text = formatShadowDesc(rgba, light, backface);
        if (text == nullptr) return NO_MEMORY;
        // Counting each text as it is stored lets freeShadowDescs release exactly those made when
        // the second one fails.
        l->texts[l->count++] = text;
    }
    return 0;
}

} // namespace

// Overwrites the list without freeing it, so it must hold nothing on entry. On each failure the
// list is left empty.
ZvStatus shadowDescsFirstLight(ShadowDescList* l, const int32_t* casterSurfaces,
                               int32_t casterCount, int32_t surfaceCount, ShadowColorOf colorOf,
                               void* data, int32_t light) {
    *l = ShadowDescList{};
    if (surfaceCount <= 0) return SHADOW_NO_SURFACES;
    l->surfaceCount = surfaceCount;
    l->pairOf = static_cast<int32_t*>(allocBytes(sizeof(int32_t) * size_t(surfaceCount)));
    // Pairs never outnumber surfaces, because the grey pair is made only when at least one surface
    // is opaque.
    l->colors = static_cast<float(*)[4]>(allocBytes(sizeof(float[4]) * size_t(surfaceCount + 1)));
    if (l->pairOf == nullptr || l->colors == nullptr) {
        freeShadowDescs(l);
        return NO_MEMORY;
    }
    for (int32_t s = 0; s < surfaceCount; ++s)
        l->pairOf[s] = -1;
    for (int32_t i = 0; i < casterCount; ++i) {
        if (casterSurfaces[i] < 0 || casterSurfaces[i] >= surfaceCount) {
            freeShadowDescs(l);
            return INVALID_ARGUMENT;
        }
        // Surfaces named by several casters are marked once, so each gets one pair at most.
        l->pairOf[casterSurfaces[i]] = 0; // used
    }
    int32_t pairs = 0;
    bool opaque = false;
    ZvStatus status = 0;
    for (int32_t s = 0; s < surfaceCount && status == 0; ++s) {
        if (l->pairOf[s] < 0) continue;
        float rgba[4];
        status = colorOf(data, s, rgba);
        if (status != 0) break;
        if (rgba[3] == 1.0f) {
            opaque = true;
            // The grey pair follows all translucent ones, so its number is unknown until this loop
            // ends. With surfaces 0, 2 and 3 in use and 2 opaque, 0 and 3 get pairs 0 and 1, then
            // 2 gets pair 2, and perLight is 6.
            l->pairOf[s] = -2; // the grey pair, numbered below
            continue;
        }
        std::memcpy(l->colors[pairs], rgba, sizeof rgba);
        l->pairOf[s] = pairs++;
        status = appendPair(l, rgba, light);
    }
    if (status == 0 && opaque) {
        std::memcpy(l->colors[pairs], kGrey, sizeof kGrey);
        for (int32_t s = 0; s < surfaceCount; ++s)
            if (l->pairOf[s] == -2) l->pairOf[s] = pairs;
        ++pairs;
        status = appendPair(l, kGrey, light);
    }
    if (status != 0) {
        freeShadowDescs(l);
        return status;
    }
    l->perLight = 2 * pairs;
    l->lights = 1;
    return 0;
}

ZvStatus shadowDescsNextLight(ShadowDescList* l, int32_t light) {
    const int32_t pairs = l->perLight / 2;
    for (int32_t p = 0; p < pairs; ++p) {
        const ZvStatus status = appendPair(l, l->colors[p], light);
        if (status != 0) return status;
    }
    // Raised only once every pair of this light has been appended.
    ++l->lights;
    return 0;
}

int32_t shadowDescIndex(const ShadowDescList* l, int32_t surface, int32_t nth) {
    if (surface < 0 || surface >= l->surfaceCount || l->pairOf[surface] < 0) return -1;
    // In the example of pairs 0, 1 and 2, surface 3 under the second light gives 1 * 6 + 2 * 1 =
    // 8, and its backface text is at 9.
    return nth * l->perLight + 2 * l->pairOf[surface];
}

// Also clears partly built lists, and the reset makes a second call do nothing.
void freeShadowDescs(ShadowDescList* l) {
    for (int32_t i = 0; i < l->count; ++i)
        freeBytes(l->texts[i]);
    if (l->texts != nullptr) freeBytes(l->texts);
    if (l->pairOf != nullptr) freeBytes(l->pairOf);
    if (l->colors != nullptr) freeBytes(l->colors);
    *l = ShadowDescList{};
}
