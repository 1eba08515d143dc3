// Default shading hooks and their registration.
#include "renderer/core/ShadingHooks.h"

namespace {

ZvStatus noProcList(char** /*texts*/, int32_t /*n*/, const int16_t* /*starts*/, int32_t /*m*/,
                    ProcList** list) {
    *list = nullptr;
    return NO_MEMORY;
}

ZvStatus noErrorProc(LibContext* /*context*/, RenderGlobals* /*globals*/, Proc** proc) {
    *proc = nullptr;
    return 0;
}

void* noPrivateData(Proc* /*proc*/) {
    return nullptr;
}

ZvStatus noGroupProc(ProcList* /*list*/, RenderGlobals* /*globals*/, int32_t /*group*/,
                     int32_t* needs, Proc** proc) {
    *needs = 0;
    *proc = nullptr;
    return MISSING_ATTR_LIST;
}

ZvStatus noGroupNeeds(ProcList* /*list*/, int32_t /*group*/, int32_t* needs, int32_t* known) {
    *needs = 0;
    *known = 0;
    return 0;
}

ZvStatus ignoreGroupNeeds(ProcList* /*list*/, int32_t /*group*/, int32_t /*needs*/) {
    return 0;
}

int16_t noOutputType(const Proc* /*proc*/) {
    return 0;
}

int32_t noNeeds(const Proc* /*proc*/) {
    return 0;
}

bool neverFailed(const Proc* /*proc*/) {
    return false;
}

void ignoreFailure(Proc* /*proc*/) {}

ZvStatus noLightList(Renderer* /*renderer*/, InstMarker* /*instance*/) {
    return 0;
}

int32_t noLightNeeds(const RTLL* /*list*/) {
    return 0;
}

ZvStatus noNamedProc(LibContext* /*context*/, RenderGlobals* /*globals*/, const char* /*name*/,
                     Proc** proc) {
    *proc = nullptr;
    return 0;
}

ZvStatus noGlobalLights(Renderer* /*renderer*/) {
    return 0;
}

ZvStatus noLightSampling(ShdrContext* /*ctx*/, int32_t /*first*/, int32_t /*n*/) {
    return 0;
}

constexpr ShadingHooks kDefaults = {noProcList,   noErrorProc,      noPrivateData,  noGroupProc,
                                    noGroupNeeds, ignoreGroupNeeds, noOutputType,   noNeeds,
                                    neverFailed,  ignoreFailure,    noLightList,    noLightNeeds,
                                    noNamedProc,  noGlobalLights,   noLightSampling};

// The hooks in force.
ShadingHooks gHooks = kDefaults;

template <typename T> void replace(T& slot, T given) {
    if (given != nullptr) slot = given;
}

} // namespace

// Registration replaces only what it is given, so the procedure module and
// the light lists can each register their part.
void setShadingHooks(const ShadingHooks& hooks) {
    replace(gHooks.makeProcList, hooks.makeProcList);
    replace(gHooks.makeErrorProc, hooks.makeErrorProc);
    replace(gHooks.procPrivateData, hooks.procPrivateData);
    replace(gHooks.getGroupProc, hooks.getGroupProc);
    replace(gHooks.getGroupNeeds, hooks.getGroupNeeds);
    replace(gHooks.setGroupNeeds, hooks.setGroupNeeds);
    replace(gHooks.procOutputType, hooks.procOutputType);
    replace(gHooks.procNeeds, hooks.procNeeds);
    replace(gHooks.procFailed, hooks.procFailed);
    replace(gHooks.markProcFailed, hooks.markProcFailed);
    replace(gHooks.setupInstRTLL, hooks.setupInstRTLL);
    replace(gHooks.rtllNeeds, hooks.rtllNeeds);
    replace(gHooks.makeNamedProc, hooks.makeNamedProc);
    replace(gHooks.setupGlobalRTLL, hooks.setupGlobalRTLL);
    replace(gHooks.sampleLights, hooks.sampleLights);
}

void resetShadingHooks() {
    gHooks = kDefaults;
}

const ShadingHooks& shadingHooks() {
    return gHooks;
}
