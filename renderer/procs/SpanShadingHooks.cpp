// What the scan's shading stage asks of the procedure module: the state of a
// procedure, its preparation and one run over a batch. The module registers
// these with the core at load.
#include "renderer/core/SpanShadingHooks.h"

#include "renderer/core/ShdrContext.h"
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

[[maybe_unused]] const bool kRegistered = [] {
    SpanShadingHooks hooks{};
    hooks.procState = state;
    hooks.procCanShade = canShade;
    hooks.prepareProc = prepare;
    hooks.runProc = run;
    setSpanShadingHooks(hooks);
    return true;
}();

} // namespace
