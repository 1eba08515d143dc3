// The shading stage's hooks and their stand-ins.
#include "renderer/core/SpanShadingHooks.h"

namespace {

// A renderer without procedures: nothing is prepared and nothing shades.
int32_t noState(const Proc* /*proc*/) {
    return 0;
}
bool cannotShade(const Proc* /*proc*/) {
    return false;
}
ZvStatus nothingToPrepare(Proc* /*proc*/, ShdrContext* /*ctx*/) {
    return 0;
}
ZvStatus nothingToRun(Proc* /*proc*/, ShdrContext* /*ctx*/, int32_t /*n*/) {
    return 0;
}

// No lights and no shadows until their modules register.
LightSet noLights(const RTLL* /*list*/) {
    return LightSet{nullptr, 0};
}
const Proc* noLightProc(const LightSet& /*set*/, int32_t /*i*/) {
    return nullptr;
}
ZvStatus noShadowVolumes(Renderer* /*renderer*/, InstMarker* /*instance*/) {
    return 0;
}
void noCounts(const LightSet& /*set*/) {}
int32_t noShadowedLight(const LightSet& /*set*/) {
    return 0;
}
ZvStatus noCount(const LightSet& /*set*/, int32_t /*lightIndex*/, const float* /*rgba*/,
                 int16_t /*delta*/) {
    return 0;
}
ZvStatus noLightChange(const LightSet& /*set*/) {
    return 0;
}
ZvStatus noShadowFace(const Proc* /*proc*/, int32_t* lightIndex, int32_t* backFace, float rgba[4]) {
    *lightIndex = -1;
    *backFace = 0;
    for (int i = 0; i < 4; ++i)
        rgba[i] = 0.0f;
    return 0;
}

constexpr SpanShadingHooks kStandIns = {
    noState,       cannotShade,     nothingToPrepare, nothingToRun,    noLights,
    noLightProc,   noShadowVolumes, noCounts,         noShadowedLight, noCount,
    noLightChange, noLightChange,   noShadowFace};

SpanShadingHooks gHooks = kStandIns;

template <typename F> void replace(F& slot, F given) {
    if (given != nullptr) slot = given;
}

} // namespace

void setSpanShadingHooks(const SpanShadingHooks& hooks) {
    replace(gHooks.procState, hooks.procState);
    replace(gHooks.procCanShade, hooks.procCanShade);
    replace(gHooks.prepareProc, hooks.prepareProc);
    replace(gHooks.runProc, hooks.runProc);
    replace(gHooks.lightSetOf, hooks.lightSetOf);
    replace(gHooks.lightProcOf, hooks.lightProcOf);
    replace(gHooks.instShadows, hooks.instShadows);
    replace(gHooks.clearShadowLights, hooks.clearShadowLights);
    replace(gHooks.anyShadowLight, hooks.anyShadowLight);
    replace(gHooks.countShadow, hooks.countShadow);
    replace(gHooks.applyShadowLights, hooks.applyShadowLights);
    replace(gHooks.restoreLightColors, hooks.restoreLightColors);
    replace(gHooks.shadowFace, hooks.shadowFace);
}

void resetSpanShadingHooks() {
    gHooks = kStandIns;
}

const SpanShadingHooks& spanShadingHooks() {
    return gHooks;
}
