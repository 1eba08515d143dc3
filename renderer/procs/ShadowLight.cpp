// Shadow-volume counting: per light, the shadow colours crossed on the way to
// it with their crossing counts, applied to the light colours and undone.
#include <cstring>

#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcMemory.h"

namespace {

// Counts, per light, the crossings of shadow volumes by colour, so that lights can be dimmed and
// later put back. countShadow adds to the items of an entry's ShadowLight, anyShadowLight tells
// whether a positive count is left, and applyShadowLights passes the non-zero items to the light's
// procedure. restoreLightColors resets the procedures' colours and clearShadowLights empties the
// counts; neither does the other's work.
constexpr int16_t kFirstItems = 2;
constexpr int16_t kGrowItems = 8;

} // namespace

ShadowLight* newShadowLight() {
    auto* light = static_cast<ShadowLight*>(procAlloc(sizeof(ShadowLight)));
    if (light == nullptr) return nullptr;
    std::memset(light, 0, sizeof *light);
    // The record is given out only with an items array, so countShadow can copy and append without
    // a null test.
    light->items = static_cast<ShadowColorItem*>(procAlloc(sizeof(ShadowColorItem) * kFirstItems));
    if (light->items == nullptr) {
        procFree(light);
        return nullptr;
    }
    light->header.destroy = freeShadowLight;
    light->capacity = kFirstItems;
    return light;
}

ZvStatus freeShadowLight(ObjectHeader* record) {
    // The cast needs header to be the first member of ShadowLight.
    auto* light = reinterpret_cast<ShadowLight*>(record);
    procFree(light->items);
    procFree(light);
    return 0;
}

void clearShadowLights(LightEntry* entries, int32_t count) {
    // Only the fill count is reset; the array and its capacity are kept for reuse.
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].shadow != nullptr) entries[i].shadow->used = 0;
}

int32_t anyShadowLight(const LightEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ShadowLight* light = entries[i].shadow;
        if (light == nullptr) continue;
        // Items whose count went back to 0 stay in the list, so used alone does not tell.
        for (int16_t k = 0; k < light->used; ++k)
            if (light->items[k].count > 0) return 1;
    }
    return 0;
}

// The item of exactly this colour gains delta; a new colour is appended.
ZvStatus countShadow(LightEntry* entry, const float rgba[4], int16_t delta) {
    ShadowLight* light = entry->shadow;
    if (light == nullptr) return FAILURE;
    for (int16_t k = 0; k < light->used; ++k) {
        ShadowColorItem& item = light->items[k];
        // The match is exact, without tolerance: a delta of -1 cancels an earlier +1 only if it
        // comes with the same four values.
        if (item.rgba[0] == rgba[0] && item.rgba[1] == rgba[1] && item.rgba[2] == rgba[2] &&
            item.rgba[3] == rgba[3]) {
            item.count = static_cast<int16_t>(item.count + delta);
            return 0;
        }
    }
    if (light->used >= light->capacity) {
        // The capacity runs 2, 10, 18 and so on, and must stay within int16_t.
        if (light->capacity > INT16_MAX - kGrowItems) return NO_MEMORY;
        const int16_t grown = static_cast<int16_t>(light->capacity + kGrowItems);
        auto* items = static_cast<ShadowColorItem*>(procAlloc(sizeof(ShadowColorItem) * grown));
        if (items == nullptr) return NO_MEMORY;
        std::memcpy(items, light->items, sizeof(ShadowColorItem) * size_t(light->used));
        procFree(light->items);
        light->items = items;
        light->capacity = grown;
    }
    ShadowColorItem& item = light->items[light->used++];
    std::memcpy(item.rgba, rgba, sizeof item.rgba);
    item.count = delta;
    return 0;
}

ZvStatus applyShadowLights(LightEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Proc* proc = entries[i].proc;
        const ShadowLight* light = entries[i].shadow;
        if (proc == nullptr || light == nullptr || proc->ops.attenuate == nullptr) continue;
        for (int16_t k = 0; k < light->used; ++k) {
            // Crossings that cancelled out leave the light's colour alone.
            if (light->items[k].count == 0) continue;
            const ZvStatus status = proc->ops.attenuate(proc, &light->items[k]);
            if (status != 0) return status;
        }
    }
    return 0;
}

ZvStatus restoreLightColors(LightEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Proc* proc = entries[i].proc;
        // Lights are reset whether or not they were dimmed, as no record of that is kept.
        if (proc == nullptr || proc->ops.resetColor == nullptr) continue;
        const ZvStatus status = proc->ops.resetColor(proc);
        if (status != 0) return status;
    }
    return 0;
}
