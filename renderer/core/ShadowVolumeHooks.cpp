// The shadow-volume builder's hooks and their stand-ins.
#include "renderer/core/ShadowVolumeHooks.h"

namespace {

bool noVolumes(const LightSet& /*set*/, int32_t /*i*/) {
    return false;
}
ZvStatus noDirection(const LightSet& /*set*/, int32_t /*i*/, ShdrContext* /*ctx*/,
                     const float* /*point*/, float* /*direction*/) {
    // The failure tells the caller that direction was not written.
    return FAILURE;
}
int32_t noSurfaces(const ProcList* /*list*/) {
    return 0;
}
ZvStatus white(ProcList* /*list*/, RenderGlobals* /*globals*/, int32_t /*group*/, float rgba[4]) {
    // All four components are set to 1, alpha included.
    for (int i = 0; i < 4; ++i)
        rgba[i] = 1.0f;
    return 0;
}
void noCorners(const Camera* /*camera*/, const OutputSpec* /*output*/, float corners[8][3]) {
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            corners[i][k] = 0.0f;
}

// The entries are positional and must follow the member order of ShadowVolumeHooks.
constexpr ShadowVolumeHooks kStandIns = {noVolumes, noDirection, noSurfaces, white, noCorners};

// The initial value is a compile-time constant, so it is in place before any dynamic initialiser
// runs and cannot overwrite hooks registered at load.
ShadowVolumeHooks gHooks = kStandIns;

template <typename F> void replace(F& slot, F given) {
    if (given != nullptr) slot = given;
}

} // namespace

void setShadowVolumeHooks(const ShadowVolumeHooks& hooks) {
    // Null members are skipped, so several modules can each register their part.
    replace(gHooks.castsVolumes, hooks.castsVolumes);
    replace(gHooks.lightDirAt, hooks.lightDirAt);
    replace(gHooks.surfaceCount, hooks.surfaceCount);
    replace(gHooks.shadowColorOf, hooks.shadowColorOf);
    replace(gHooks.viewCorners, hooks.viewCorners);
}

void resetShadowVolumeHooks() {
    gHooks = kStandIns;
}

const ShadowVolumeHooks& shadowVolumeHooks() {
    // The reference is to the live table, so later registrations show through it.
    return gHooks;
}
