// Per-batch evaluation of the lights that change from sample to sample.
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"

// Re-evaluates the lights whose procedure has NEEDS_PER_SAMPLE, for n samples from slot first on.
// Direction comes before colour and the entry's hook last, each step running only if the one
// before it succeeded. The first failure ends the walk, leaving later lights as they were.
ZvStatus sampleLights(ShdrContext* ctx, int32_t first, int32_t n) {
    // An empty range counts as success, whatever first is.
    if (first < 0 || n <= 0 || first + n > LIGHT_SAMPLES) return n <= 0 ? 0 : INVALID_ARGUMENT;
    for (int16_t i = 0; i < ctx->lightCount; ++i) {
        LightEntry& entry = ctx->lights[i];
        Proc* proc = entry.proc;
        if ((proc->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
        if ((proc->needs & NEEDS_PER_SAMPLE) == 0) continue;
        ZvStatus status = 0;
        if ((entry.flags & LIGHT_NO_DIRECTION) == 0 && proc->ops.lightDir != nullptr)
            status = proc->ops.lightDir(proc, ctx, entry.dirs[first], n);
        if (status == 0 && proc->ops.shade != nullptr)
            status = proc->ops.shade(proc, ctx, entry.colors[first], n);
        if (status == 0 && (entry.flags & LIGHT_CALL_HOOK) != 0 && proc->ops.lightHook != nullptr)
            status = proc->ops.lightHook(proc, ctx, &entry, n);
        if (status != 0) return status;
    }
    return 0;
}
