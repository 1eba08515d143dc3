// Preparing, running and releasing linked procedures. A Proc whose links are
// being walked is marked running with its link level; a link that reaches a
// running Proc again (a self link or a cycle), or that would go deeper than
// MAX_LINK_DEPTH, is refused through the error reporter instead of being
// followed.
#include "renderer/core/LibContext.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ErrorReport.h"

namespace {

// Reports under the procedure category to the library context of the shading
// batch's render globals, or of the Proc's owner when the batch names none.
ZvStatus report(const Proc* proc, const ShdrContext* ctx, ZvStatus status) {
    const RenderGlobals* globals =
        ctx != nullptr && ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    return errorHandler(status | ATTR_ERROR, globalsLibContext(globals), nullptr);
}

// A link back to a running Proc, or one deeper than MAX_LINK_DEPTH: it goes
// into error and the reporter hears of it; a forgiving answer still ends the
// walk with LINK_FAILURE.
ZvStatus refuseLink(Proc* linked, const ShdrContext* ctx) {
    linked->state |= PROC_IN_ERROR;
    const ZvStatus answer = report(linked, ctx, LINK_FAILURE);
    return answer != 0 ? answer : LINK_FAILURE;
}

// The link level of a Proc that the caller hands in as the owner of a walk:
// its own while it is being walked, else 0 (the start of the walk).
int32_t ownerLevel(const Proc* proc) {
    return (proc->state & PROC_RUNNING) != 0 ? proc->linkDepth : 0;
}

ZvStatus prepareLevel(ProcParam* params, ShdrContext* ctx, int32_t prepFlags, int32_t level);
ZvStatus executeLevel(ProcParam* params, ShdrContext* ctx, int16_t linkKind, int32_t n,
                      int32_t level);

// Prepares one linked Proc at the given level and walks its own links.
ZvStatus prepareOne(Proc* linked, ShdrContext* ctx, int32_t prepFlags, int32_t level) {
    ZvStatus status = linked->ops.prepare(linked, prepFlags);
    if (status == 0 && linked->params != nullptr) {
        linked->state |= PROC_RUNNING;
        linked->linkDepth = level;
        status = prepareLevel(linked->params, ctx, prepFlags, level);
        linked->state &= ~PROC_RUNNING;
    }
    return status;
}

// prepareLinks over the table of a Proc at the given level.
ZvStatus prepareLevel(ProcParam* params, ShdrContext* ctx, int32_t prepFlags, int32_t level) {
    bool failed = false;
    for (ProcParam* p = params; p->name != nullptr; ++p) {
        Proc* linked = p->link;
        if (linked == nullptr) continue;
        if ((linked->state & PROC_IN_ERROR) != 0) {
            failed = true;
            continue;
        }
        if ((linked->state & PROC_PREPARED) != 0) continue;
        if (linked->ops.prepare != nullptr) {
            const bool refused = (linked->state & PROC_RUNNING) != 0 || level + 1 > MAX_LINK_DEPTH;
            const ZvStatus status =
                refused ? LINK_FAILURE : prepareOne(linked, ctx, prepFlags, level + 1);
            if (status != 0) {
                if (isTerminate(status)) return status;
                const ZvStatus answer = report(linked, ctx, status);
                if (answer != 0) return answer;
                linked->state |= PROC_IN_ERROR;
                failed = true;
                continue;
            }
        }
        linked->state |= PROC_PREPARED;
    }
    return failed ? LINK_FAILURE : 0;
}

// The shade of one linked Proc at the given level, with its before and after
// links around it (always, or only as its link flags say).
ZvStatus runLinked(Proc* linked, ShdrContext* ctx, void* out, int32_t n, int32_t level,
                   bool byFlags) {
    if ((linked->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((linked->state & PROC_RUNNING) != 0 || level > MAX_LINK_DEPTH)
        return refuseLink(linked, ctx);
    linked->state |= PROC_RUNNING;
    linked->linkDepth = level;
    const bool before = !byFlags || (linked->linkFlags & PROC_LINK_BEFORE) != 0;
    const bool after = !byFlags || (linked->linkFlags & PROC_LINK_AFTER) != 0;
    ZvStatus status = 0;
    if (before && linked->params != nullptr)
        status = executeLevel(linked->params, ctx, LINK_BEFORE, n, level);
    if (status == 0) status = linked->ops.shade(linked, ctx, out, n);
    if (status == 0 && after && linked->params != nullptr)
        status = executeLevel(linked->params, ctx, LINK_AFTER, n, level);
    linked->state &= ~PROC_RUNNING;
    return status;
}

void* linkOutput(const ProcParam& param) {
    return param.value != nullptr ? param.value->storage : nullptr;
}

// executeLinks over the table of a Proc at the given level.
ZvStatus executeLevel(ProcParam* params, ShdrContext* ctx, int16_t linkKind, int32_t n,
                      int32_t level) {
    for (ProcParam* p = params; p->name != nullptr; ++p) {
        Proc* linked = p->link;
        if (p->linkKind != linkKind || linked == nullptr || linked->ops.shade == nullptr) continue;
        const ZvStatus status = runLinked(linked, ctx, linkOutput(*p), n, level + 1, true);
        if (status != 0) return status;
    }
    return 0;
}

} // namespace

// Preparing for the frame.
ZvStatus initShadTree(Proc* proc, ShdrContext* ctx, int32_t prepFlags) {
    if ((proc->state & PROC_PREPARED) != 0) return 0;
    if ((proc->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((proc->state & PROC_RUNNING) != 0) return refuseLink(proc, ctx);
    ZvStatus status = proc->ops.prepare != nullptr ? proc->ops.prepare(proc, prepFlags) : 0;
    if (status == 0 && proc->params != nullptr) {
        proc->state |= PROC_RUNNING;
        proc->linkDepth = 0;
        status = prepareLevel(proc->params, ctx, prepFlags, 0);
        proc->state &= ~PROC_RUNNING;
    }
    if (status != 0) {
        proc->state |= PROC_IN_ERROR;
        if (isTerminate(status)) return status;
        return report(proc, ctx, status);
    }
    proc->state |= PROC_PREPARED;
    return 0;
}

ZvStatus prepareLinks(ProcParam* params, ShdrContext* ctx, int32_t prepFlags) {
    return prepareLevel(params, ctx, prepFlags, 0);
}

// Running.
ZvStatus executeLinks(ProcParam* params, ShdrContext* ctx, int16_t linkKind, int32_t n) {
    return executeLevel(params, ctx, linkKind, n, 0);
}

ZvStatus execLink(Proc* proc, ShdrContext* ctx, int paramIndex, int32_t n) {
    if (proc->params == nullptr) return LINK_FAILURE;
    const ProcParam& param = proc->params[paramIndex];
    Proc* linked = param.link;
    if (linked == nullptr || linked->ops.shade == nullptr) return 0;
    return runLinked(linked, ctx, linkOutput(param), n, ownerLevel(proc) + 1, false);
}

// Releasing.
void releaseLinks(ProcParam* params) {
    for (ProcParam* p = params; p->name != nullptr; ++p) {
        Proc* linked = p->link;
        if (linked == nullptr) continue;
        p->link = nullptr;
        releaseObject(&linked->header);
    }
}
