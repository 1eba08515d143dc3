// What the scan's shading stage asks of the procedure module: the state of a
// procedure, its preparation and one run over a batch, the light set of a
// render-time light list and the shadow-volume counts of its lights. The
// module registers these with the core at load.
#include "renderer/core/SpanShadingHooks.h"

#include <cstring>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

namespace {

int32_t state(const Proc* proc) {
    return proc->state;
}

bool canShade(const Proc* proc) {
    return proc->ops.shade != nullptr;
}

ZvStatus prepare(Proc* proc, ShdrContext* ctx) {
    return initShadTree(proc, ctx, 0);
}

// The before-links, the shade operation on the colour pairs, the after-links.
ZvStatus run(Proc* proc, ShdrContext* ctx, int32_t n) {
    ZvStatus status = 0;
    if ((proc->linkFlags & PROC_LINK_BEFORE) != 0 && proc->params != nullptr) {
        status = executeLinks(proc->params, ctx, 4, n);
        if (status != 0) return status;
    }
    status = proc->ops.shade(proc, ctx, ctx->colorPairs, n);
    if (status != 0) return status;
    if ((proc->linkFlags & PROC_LINK_AFTER) != 0 && proc->params != nullptr)
        status = executeLinks(proc->params, ctx, 6, n);
    return status;
}

// Light sets and shadow counts.
LightSet setOf(const RTLL* list) {
    if (list == nullptr) return LightSet{nullptr, 0};
    return LightSet{list->entries, list->count};
}

const Proc* lightProc(const LightSet& set, int32_t i) {
    return i >= 0 && i < set.count ? set.entries[i].proc : nullptr;
}

void clearCounts(const LightSet& set) {
    clearShadowLights(set.entries, set.count);
}

int32_t anyShadowed(const LightSet& set) {
    return anyShadowLight(set.entries, set.count);
}

// A light index outside the set fails like a light without shadow counts.
ZvStatus count(const LightSet& set, int32_t lightIndex, const float rgba[4], int16_t delta) {
    if (lightIndex < 0 || lightIndex >= set.count) return FAILURE;
    return countShadow(&set.entries[lightIndex], rgba, delta);
}

ZvStatus applyShadows(const LightSet& set) {
    return applyShadowLights(set.entries, set.count);
}

ZvStatus restoreColors(const LightSet& set) {
    return restoreLightColors(set.entries, set.count);
}

// The shadow carrier's block: light index, back-face word, colour.
ZvStatus shadowFace(const Proc* proc, int32_t* lightIndex, int32_t* backFace, float rgba[4]) {
    *lightIndex = -1;
    *backFace = 0;
    for (int i = 0; i < 4; ++i)
        rgba[i] = 0.0f;
    if (proc == nullptr || proc->priv == nullptr) return FAILURE;
    const auto* block = static_cast<const unsigned char*>(proc->priv);
    std::memcpy(lightIndex, block, sizeof(int32_t));
    std::memcpy(backFace, block + 4, sizeof(int32_t));
    std::memcpy(rgba, block + 8, 4 * sizeof(float));
    return 0;
}

[[maybe_unused]] const bool kRegistered = [] {
    SpanShadingHooks hooks{};
    hooks.procState = state;
    hooks.procCanShade = canShade;
    hooks.prepareProc = prepare;
    hooks.runProc = run;
    hooks.lightSetOf = setOf;
    hooks.lightProcOf = lightProc;
    hooks.clearShadowLights = clearCounts;
    hooks.anyShadowLight = anyShadowed;
    hooks.countShadow = count;
    hooks.applyShadowLights = applyShadows;
    hooks.restoreLightColors = restoreColors;
    hooks.shadowFace = shadowFace;
    setSpanShadingHooks(hooks);
    return true;
}();

} // namespace
