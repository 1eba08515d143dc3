// Building the render-time light lists: the renderer-wide list of the root's
// and the global lights, and each instance's list of its own lights followed
// by copies of the entries it inherits. The core reaches these through its
// light-list hooks, registered here at load.
#include <cstring>

#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/system/ErrorReport.h"

namespace {

// Renderer flag bits that reach light preparation.
constexpr int16_t RFLAG_SHADOW_MAPS = 0x1;
constexpr int16_t RFLAG_SHADOW_VOLUMES = 0x2;
constexpr int16_t RFLAG_ALL_OWN = 0x4;
constexpr int16_t RFLAG_SHADOW_RAYS = 0x8;

// Lights of a light list: one per group, or one per entry without groups.
int32_t lightCount(const ProcList* list) {
    if (list == nullptr) return 0;
    return list->groupStarts != nullptr ? list->groupCount : list->count;
}

// A light failure: the Proc goes into error; TERMINATE passes at once, else
// the reporter hears status | LIGHT_ERROR and its answer stands (0 forgives).
ZvStatus lightFailure(Proc* proc, RenderGlobals* globals, ZvStatus status) {
    if (proc != nullptr) proc->state |= PROC_IN_ERROR;
    if (isTerminate(status)) return status;
    return errorHandler(status | LIGHT_ERROR, globalsLibContext(globals), nullptr);
}

// Step 1 of every entry: fetch, check and query one light. 0 with the Proc
// and its flags; skipped (0 with a null Proc) when the light failed in an
// earlier walk of this build and was reported there.
struct FetchedLight {
    Proc* proc = nullptr;
    int16_t query = 0;
};

ZvStatus fetchLight(ProcList* list, RenderGlobals* globals, int32_t i, bool quietIfFailed,
                    FetchedLight* out) {
    out->proc = nullptr;
    out->query = 0;
    int32_t needs = 0;
    Proc* proc = nullptr;
    ZvStatus status = getProcByIdx(list, globals, i, -1, &needs, &proc);
    if (status == LINK_FAILURE && quietIfFailed && proc != nullptr) return 0;
    if (status == 0) status = vfyShadeTree(proc, proc->needs, LIGHT_ALLOWED_NEEDS, 0);
    int16_t query = 0;
    if (status == 0 && proc->ops.query != nullptr) status = proc->ops.query(proc, &query);
    if (status != 0) return lightFailure(proc, globals, status);
    out->proc = proc;
    out->query = query;
    return 0;
}

// The renderer's flags folded into a light's prepare flags.
int32_t rendererPrepFlags(const Renderer* renderer) {
    int32_t flags = 0;
    if ((renderer->flags & RFLAG_SHADOW_MAPS) != 0) flags |= PREP_SHADOW_MAPS;
    if ((renderer->flags & RFLAG_SHADOW_VOLUMES) != 0) flags |= PREP_SHADOW_VOLUMES;
    if ((renderer->flags & RFLAG_SHADOW_RAYS) != 0) flags |= PREP_SHADOW_RAYS;
    return flags;
}

// Steps 3 to 8 of one entry, for a light already fetched; the entry is the
// list's next free one. A failure leaves the list as it was.
ZvStatus buildEntry(Renderer* renderer, const InstMarker* holder, RTLL* list,
                    const FetchedLight& light) {
    if (list->count >= list->capacity) return 0;
    Proc* proc = light.proc;
    ShdrContext* ctx = renderer->shdrContext;
    const int32_t lightNeeds = proc->needs & LIGHT_ALLOWED_NEEDS;
    int32_t prepFlags = lightNeeds | rendererPrepFlags(renderer);
    ZvStatus status = proc->ops.prepare != nullptr ? proc->ops.prepare(proc, prepFlags) : 0;
    if ((light.query & LIGHT_QUERY_PER_SAMPLE) != 0) {
        proc->needs |= PREP_PER_SAMPLE;
        prepFlags |= PREP_PER_SAMPLE;
    }
    prepFlags &= ~(PREP_SHADOW_MAPS | PREP_SHADOW_VOLUMES | PREP_SHADOW_RAYS);
    if (status == 0 && proc->params != nullptr) status = prepareLinks(proc->params, ctx, prepFlags);
    if (status == 0 && proc->ops.toCamera != nullptr)
        status = proc->ops.toCamera(proc, holder->matrix, holder->normalMatrix);
    if (status != 0) return status;

    LightEntry& entry = list->entries[list->count];
    std::memset(&entry, 0, sizeof entry);
    if ((proc->needs & PREP_PER_SAMPLE) == 0) {
        if ((proc->needs & NEEDS_NO_DIRECTION) == 0 && proc->ops.lightDir != nullptr)
            status = proc->ops.lightDir(proc, ctx, entry.dirs, LIGHT_SAMPLES);
        if (status == 0 && proc->ops.shade != nullptr)
            status = proc->ops.shade(proc, ctx, entry.colors, LIGHT_SAMPLES);
        if (status != 0) return status;
        proc->state |= PROC_PREPARED;
    }
    entry.shadow = newShadowLight();
    if (entry.shadow == nullptr) return NO_MEMORY;
    takeObject(&entry.shadow->header);
    if ((proc->needs & NEEDS_NO_DIRECTION) != 0) entry.flags |= LIGHT_NO_DIRECTION;
    if ((proc->needs & NEEDS_LIGHT_HOOK) != 0) entry.flags |= LIGHT_CALL_HOOK;
    if ((proc->needs & NEEDS_LIGHT_FLAG2) != 0) entry.flags |= LIGHT_FLAG2;
    entry.proc = proc;
    takeObject(&proc->header);
    list->needs |= lightNeeds;
    ++list->count;
    return 0;
}

// One light of a walk: built into the list, or reported; answers what the
// walk should stop with (0 goes on).
ZvStatus addLight(Renderer* renderer, const InstMarker* holder, RTLL* list, Proc* proc,
                  int16_t query) {
    FetchedLight light;
    light.proc = proc;
    light.query = query;
    const ZvStatus status = buildEntry(renderer, holder, list, light);
    return status != 0 ? lightFailure(proc, &renderer->globals, status) : 0;
}

// Whether a light of an instance belongs in the renderer-wide list.
bool isGlobalLight(int32_t isRoot, int16_t query) {
    return isRoot != 0 || (query & LIGHT_QUERY_GLOBAL) != 0;
}

// Whether the list already holds the light.
bool holds(const RTLL* list, const Proc* proc) {
    if (list == nullptr) return false;
    for (int16_t i = 0; i < list->count; ++i)
        if (list->entries[i].proc == proc) return true;
    return false;
}

// Whether a light of an instance is its own: not in the renderer-wide list
// (a root or global light), or, with renderer flag 4, every light; a light
// the inherited entries already hold is never added twice.
bool isOwnLight(const Renderer* renderer, const InstMarker* instance, const RTLL* inherited,
                const Proc* proc, int16_t query) {
    if (holds(inherited, proc)) return false;
    if ((renderer->flags & RFLAG_ALL_OWN) != 0) return true;
    if (instance == renderer->rootInstance) return false;
    return (query & LIGHT_QUERY_GLOBAL) == 0;
}

// The walk of the renderer-wide list: the instance's own lights, then its
// children (first child, then siblings), depth first.
template <typename Visit> ZvStatus walkTree(InstMarker* instance, int32_t isRoot, Visit visit) {
    if (instance == nullptr) return 0;
    ZvStatus status = visit(instance, isRoot);
    if (status != 0) return status;
    for (InstMarker* child = instance->firstChild; child != nullptr; child = child->nextSibling) {
        status = walkTree(child, 0, visit);
        if (status != 0) return status;
    }
    return 0;
}

// Drops a list pointer's reference.
void dropList(RTLL*& list) {
    if (list != nullptr) releaseObject(&list->header);
    list = nullptr;
}

ZvStatus setupInstHook(Renderer* renderer, InstMarker* instance) {
    return setupInstRTLL(renderer, instance);
}

int32_t rtllNeedsHook(const RTLL* list) {
    return list != nullptr ? list->needs : 0;
}

ZvStatus setupGlobalHook(Renderer* renderer) {
    return setupGlobalRTLL(renderer);
}

ZvStatus sampleLightsHook(ShdrContext* ctx, int32_t first, int32_t n) {
    return sampleLights(ctx, first, n);
}

[[maybe_unused]] const bool kRegistered = [] {
    ShadingHooks hooks{};
    hooks.setupInstRTLL = setupInstHook;
    hooks.rtllNeeds = rtllNeedsHook;
    hooks.setupGlobalRTLL = setupGlobalHook;
    hooks.sampleLights = sampleLightsHook;
    setShadingHooks(hooks);
    return true;
}();

} // namespace

// Records.
RTLL* newRTLL(int32_t n) {
    if (n < 0 || n > INT16_MAX) return nullptr;
    auto* list = static_cast<RTLL*>(procAlloc(sizeof(RTLL)));
    if (list == nullptr) return nullptr;
    std::memset(list, 0, sizeof *list);
    list->header.destroy = freeRTLL;
    if (n > 0) {
        list->entries = static_cast<LightEntry*>(procAlloc(sizeof(LightEntry) * size_t(n)));
        if (list->entries == nullptr) {
            procFree(list);
            return nullptr;
        }
        std::memset(list->entries, 0, sizeof(LightEntry) * size_t(n));
    }
    list->capacity = static_cast<int16_t>(n);
    return list;
}

ZvStatus freeRTLL(ObjectHeader* record) {
    auto* list = reinterpret_cast<RTLL*>(record);
    for (int32_t i = 0; i < list->count; ++i) {
        LightEntry& entry = list->entries[i];
        if (entry.proc != nullptr) releaseObject(&entry.proc->header);
        if (entry.shadow != nullptr) releaseObject(&entry.shadow->header);
    }
    procFree(list->entries);
    procFree(list);
    return 0;
}

// The renderer-wide list.
ZvStatus countGlobalRTLL(InstMarker* instance, RenderGlobals* globals, int32_t* count,
                         int32_t isRoot) {
    *count = 0;
    return walkTree(instance, isRoot, [&](InstMarker* node, int32_t root) -> ZvStatus {
        ProcList* lights = node->lightDescs;
        for (int32_t i = 0; i < lightCount(lights); ++i) {
            FetchedLight light;
            const ZvStatus status = fetchLight(lights, globals, i, false, &light);
            if (status != 0) return status;
            if (light.proc != nullptr && isGlobalLight(root, light.query)) ++*count;
        }
        return 0;
    });
}

ZvStatus fillGlobalRTLL(Renderer* renderer, InstMarker* instance, RTLL* list, int32_t isRoot) {
    return walkTree(instance, isRoot, [&](InstMarker* node, int32_t root) -> ZvStatus {
        ProcList* lights = node->lightDescs;
        for (int32_t i = 0; i < lightCount(lights); ++i) {
            FetchedLight light;
            ZvStatus status = fetchLight(lights, &renderer->globals, i, true, &light);
            if (status != 0) return status;
            if (light.proc == nullptr || !isGlobalLight(root, light.query)) continue;
            status = addLight(renderer, node, list, light.proc, light.query);
            if (status != 0) return status;
        }
        return 0;
    });
}

ZvStatus setupGlobalRTLL(Renderer* renderer) {
    dropList(renderer->globalLights);
    int32_t n = 0;
    ZvStatus status = countGlobalRTLL(renderer->rootInstance, &renderer->globals, &n, 1);
    if (status != 0 || n == 0) return status;
    RTLL* list = newRTLL(n);
    if (list == nullptr) return NO_MEMORY;
    takeObject(&list->header);
    status = fillGlobalRTLL(renderer, renderer->rootInstance, list, 1);
    if (status != 0) {
        releaseObject(&list->header);
        return status;
    }
    renderer->globalLights = list;
    return 0;
}

// An instance's list.
ZvStatus setupInstRTLL(Renderer* renderer, InstMarker* instance) {
    ProcList* lights = instance->lightDescs;
    if (lights == nullptr && instance->lightList != nullptr) return 0;
    RTLL* inherited = instance->parent != nullptr ? instance->parent->lightList : nullptr;
    if (inherited == nullptr) inherited = renderer->globalLights;
    if (lights == nullptr) {
        if (inherited != nullptr) takeObject(&inherited->header);
        instance->lightList = inherited;
        return 0;
    }
    dropList(instance->lightList);

    // Own lights, counted with their failures reported.
    int32_t own = 0;
    for (int32_t i = 0; i < lightCount(lights); ++i) {
        FetchedLight light;
        const ZvStatus status = fetchLight(lights, &renderer->globals, i, false, &light);
        if (status != 0) return status;
        if (light.proc != nullptr &&
            isOwnLight(renderer, instance, inherited, light.proc, light.query))
            ++own;
    }
    const int32_t inheritedCount = inherited != nullptr ? inherited->count : 0;
    if (own + inheritedCount == 0) return 0;
    // Without lights of its own the instance shares what it inherits.
    if (own == 0) {
        takeObject(&inherited->header);
        instance->lightList = inherited;
        return 0;
    }

    RTLL* list = newRTLL(own + inheritedCount);
    if (list == nullptr) return NO_MEMORY;
    takeObject(&list->header);
    for (int32_t i = 0; i < lightCount(lights); ++i) {
        FetchedLight light;
        ZvStatus status = fetchLight(lights, &renderer->globals, i, true, &light);
        if (status == 0 && light.proc != nullptr &&
            isOwnLight(renderer, instance, inherited, light.proc, light.query))
            status = addLight(renderer, instance, list, light.proc, light.query);
        if (status != 0) {
            releaseObject(&list->header);
            return status;
        }
    }
    for (int32_t i = 0; i < inheritedCount && list->count < list->capacity; ++i) {
        LightEntry& copy = list->entries[list->count++];
        copy = inherited->entries[i];
        takeObject(&copy.proc->header);
        takeObject(&copy.shadow->header);
    }
    if (inherited != nullptr) list->needs |= inherited->needs;
    instance->lightList = list;
    return 0;
}
