// Surface procedures of primitives.
#include "renderer/core/PrimShader.h"

#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/system/ErrorReport.h"

namespace {

// The output type of a surface and of nothing at all.
constexpr int16_t kSurfaceOutput = 34;
constexpr int16_t kNoOutput = 0;

// The needs that renderers without shading keep.
constexpr int32_t kUnshadedNeeds = 0x10 | 0x8;

ZvStatus report(Renderer* renderer, ZvStatus status) {
    return errorHandler(status, renderer->globals.libContext, nullptr);
}

bool unshaded(const Renderer* renderer) {
    return renderer->type == RENDERER_LD || renderer->type == RENDERER_DEPTH;
}

// The atmosphere procedure, made from entry 0 of the atmosphere list when
// there is none yet or the one there failed. One whose output is not that of
// a light or carrier is marked failed and reported.
ZvStatus atmosphereNeeds(Renderer* renderer, int32_t* needs) {
    *needs = 0;
    if (renderer->atmosphereList == nullptr) return 0;
    const ShadingHooks& hooks = shadingHooks();
    Proc* proc = renderer->atmosphereProc;
    if (proc == nullptr || hooks.procFailed(proc)) {
        int32_t made = 0;
        proc = nullptr;
        const ZvStatus status =
            hooks.getGroupProc(renderer->atmosphereList, &renderer->globals, 0, &made, &proc);
        if (status != 0 && proc == nullptr) {
            if (isTerminate(status)) return status;
            return report(renderer, status | ATTR_ERROR);
        }
        renderer->atmosphereProc = proc;
        if (hooks.procOutputType(proc) != kNoOutput) {
            hooks.markProcFailed(proc);
            const ZvStatus answer = report(renderer, INVALID_GLOBAL_AFTER | ATTR_ERROR);
            if (answer != 0) return answer;
        }
    }
    if (!hooks.procFailed(proc)) *needs = hooks.procNeeds(proc);
    return 0;
}

// What the instance's lights and the atmosphere add, and what the renderer
// type keeps.
ZvStatus finishNeeds(Renderer* renderer, const Prim* prim, int32_t* needs) {
    *needs |=
        shadingHooks().rtllNeeds(prim->instance != nullptr ? prim->instance->lightList : nullptr);
    int32_t atmosphere = 0;
    const ZvStatus status = atmosphereNeeds(renderer, &atmosphere);
    if (status != 0) return status;
    *needs |= atmosphere;
    if (unshaded(renderer)) *needs &= kUnshadedNeeds;
    return 0;
}

ProcList* surfaceListOf(const Prim* prim) {
    return prim->instance != nullptr ? prim->instance->surfaceList : nullptr;
}

} // namespace

// One surface of a list. The fallback takes no reference here: the holder
// that keeps the procedure takes its own, so each fallback is balanced.
ZvStatus getSurfaceProc(Renderer* renderer, ProcList* list, int32_t index, Proc** proc,
                        int32_t* needs) {
    const ShadingHooks& hooks = shadingHooks();
    *proc = nullptr;
    *needs = 0;
    const ZvStatus status = hooks.getGroupProc(list, &renderer->globals, index, needs, proc);
    if (status != 0) {
        if (isTerminate(status)) return status;
        const ZvStatus answer = report(renderer, status | ATTR_ERROR);
        if (answer != 0) return answer;
        *proc = renderer->errorProc;
        *needs = 0;
    }
    if (list != nullptr) hooks.setGroupNeeds(list, index, *needs);
    return 0;
}

ZvStatus resolvePrimShader(Renderer* renderer, Prim* prim, int32_t index, int32_t* needs) {
    if (prim->shader != nullptr) {
        *needs = prim->needs;
        return 0;
    }
    Proc* proc = nullptr;
    int32_t made = 0;
    ZvStatus status = getSurfaceProc(renderer, surfaceListOf(prim), index, &proc, &made);
    if (status != 0) return status;
    status = finishNeeds(renderer, prim, &made);
    if (status != 0) return status;
    if (proc != nullptr) takeObject(reinterpret_cast<ObjectHeader*>(proc));
    prim->shader = proc;
    prim->needs = made;
    *needs = made;
    return 0;
}

ZvStatus primShaderNeeds(Renderer* renderer, Prim* prim, int32_t index, int32_t* needs) {
    if (prim->shader != nullptr) {
        *needs = prim->needs;
        return 0;
    }
    ProcList* list = surfaceListOf(prim);
    int32_t known = 0;
    int32_t cached = 0;
    if (list != nullptr && shadingHooks().getGroupNeeds(list, index, &cached, &known) == 0 &&
        known != 0) {
        *needs = cached;
        return finishNeeds(renderer, prim, needs);
    }
    return resolvePrimShader(renderer, prim, index, needs);
}

// The check of a resolved shader.
ZvStatus checkPrimShader(Renderer* renderer, Prim* prim, int32_t* needs, int32_t* allowed,
                         int32_t* answer) {
    if (unshaded(renderer)) return 0;
    const int16_t expected = (prim->flags & PRIM_SHADOW_FACE) != 0 ? kNoOutput : kSurfaceOutput;
    const ZvStatus status = vfyShadeTree(prim->shader, *needs, *allowed, expected);
    if (status == 0) return 0;
    if (isTerminate(status)) return status;
    const ZvStatus reported = report(renderer, status | ATTR_ERROR);
    if (reported != 0) return reported;
    if (renderer->errorProc != nullptr)
        takeObject(reinterpret_cast<ObjectHeader*>(renderer->errorProc));
    releaseObject(reinterpret_cast<ObjectHeader*>(prim->shader));
    prim->shader = renderer->errorProc;
    *needs = 0;
    *allowed = 0;
    *answer = 3;
    return 0;
}
