// Light directions, shadow colours and view corners for the shadow-volume
// builder, registered with the core at load.
#include "renderer/procs/ZqGetLiteDir.h"

#include <cstring>

#include "renderer/core/ShadowVolumeHooks.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

// Answers the shadow-volume builder's questions about lights and surfaces through hooks handed to
// the core during static initialisation. A light's direction comes from the cheapest source that
// holds it: the stored one if the light does not vary per sample or has no lightDir, else a
// one-sample run of lightDir. That run overwrites the context's first position, and its result is
// copied out only on success, so a failed call leaves the caller's direction as it was.
ZvStatus ZqGetLiteDir(const LightEntry* entry, ShdrContext* ctx, const float* point,
                      float* direction) {
    Proc* proc = entry->proc;
    if (proc == nullptr || (proc->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((entry->flags & LIGHT_NO_DIRECTION) != 0) return 0;
    if ((proc->needs & NEEDS_PER_SAMPLE) == 0 || proc->ops.lightDir == nullptr) {
        std::memcpy(direction, entry->dirs[0], 3 * sizeof(float));
        return 0;
    }
    if (ctx == nullptr || ctx->positions == nullptr) return INVALID_ARGUMENT;
    std::memcpy(ctx->positions, point, 3 * sizeof(float));
    float dirs[LIGHT_SAMPLES][3] = {};
    const ZvStatus status = proc->ops.lightDir(proc, ctx, dirs, 1);
    if (status == 0) std::memcpy(direction, dirs[0], 3 * sizeof(float));
    return status;
}

namespace {

// An index out of range, an absent query and a failed query all answer no, just as a light without
// a direction does.
bool castsVolumes(const LightSet& set, int32_t i) {
    if (i < 0 || i >= set.count) return false;
    const LightEntry& entry = set.entries[i];
    Proc* proc = entry.proc;
    if (proc == nullptr || proc->ops.query == nullptr) return false;
    if ((entry.flags & LIGHT_NO_DIRECTION) != 0) return false;
    int16_t flags = 0;
    return proc->ops.query(proc, &flags) == 0 && (flags & LIGHT_QUERY_VOLUMES) != 0;
}

ZvStatus lightDirAt(const LightSet& set, int32_t i, ShdrContext* ctx, const float* point,
                    float* direction) {
    if (i < 0 || i >= set.count) return INVALID_ARGUMENT;
    return ZqGetLiteDir(&set.entries[i], ctx, point, direction);
}

// A list without group starts counts as a single group.
int32_t surfaceCount(const ProcList* list) {
    if (list == nullptr || list->count <= 0) return 0;
    return list->groupStarts != nullptr ? list->groupCount : 1;
}

// When either lookup fails, its status is returned and rgba stays untouched.
ZvStatus shadowColorOf(ProcList* list, RenderGlobals* globals, int32_t group, float rgba[4]) {
    int32_t needs = 0;
    Proc* proc = nullptr;
    ZvStatus status = getProcByIdx(list, globals, group, -1, &needs, &proc);
    if (status != 0) return status;
    ProcListEntry* entry = nullptr;
    status = getEntByIdx(list, group, -1, &entry);
    if (status != 0) return status;
    return getProcShadowColor(entry, rgba);
}

[[maybe_unused]] const bool kRegistered = [] {
    ShadowVolumeHooks hooks{};
    hooks.castsVolumes = castsVolumes;
    hooks.lightDirAt = lightDirAt;
    hooks.surfaceCount = surfaceCount;
    hooks.shadowColorOf = shadowColorOf;
    hooks.viewCorners = frustumCorners;
    setShadowVolumeHooks(hooks);
    return true;
}();

} // namespace
