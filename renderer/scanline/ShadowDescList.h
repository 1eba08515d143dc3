// The description list of an instance's shadow volumes. For each
// shadow-volume light it holds consecutive pairs (backface 0 at the even
// index, backface 1 at the odd one): one pair per translucent caster
// surface in order of surface index, then one pair in the grey (0.5, 0.5,
// 0.5, 1.0) that every opaque caster shares (a shadow colour whose alpha is
// exactly 1.0). Each further light repeats the first light's pairs with its
// own light index, perLight descriptions on.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// The shadow colour of a surface index.
using ShadowColorOf = ZvStatus (*)(void* data, int32_t surface, float* rgba);

// What shadowDescsFirstLight answers for an empty surface list.
constexpr ZvStatus SHADOW_NO_SURFACES = 32;

struct ShadowDescList {
    char** texts; // counted texts, count of them
    int32_t count;
    int32_t perLight;     // descriptions of one light
    int32_t lights;       // lights described
    int32_t* pairOf;      // per surface index: its pair among one light's, or -1
    int32_t surfaceCount; // entries of pairOf
    float (*colors)[4];   // per pair of the first light
};

// The first light's pairs for the surfaces the casters use (casterCount
// surface indices). NO_MEMORY with nothing kept; an index outside the
// surface list gives INVALID_ARGUMENT; the colour query's failure unchanged.
ZvStatus shadowDescsFirstLight(ShadowDescList* list, const int32_t* casterSurfaces,
                               int32_t casterCount, int32_t surfaceCount, ShadowColorOf colorOf,
                               void* data, int32_t light);

// Appends the same pairs for another light.
ZvStatus shadowDescsNextLight(ShadowDescList* list, int32_t light);

// The description index of a caster surface's front (backface 0) polygon
// under the n-th light described (0 first).
int32_t shadowDescIndex(const ShadowDescList* list, int32_t surface, int32_t nth);

void freeShadowDescs(ShadowDescList* list);
