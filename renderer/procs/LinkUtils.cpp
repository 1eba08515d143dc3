// Preparing, running and releasing linked procedures. A Proc whose links are
// being walked is marked running; a link that reaches a running Proc again
// (a self link or a cycle) is refused through the error reporter instead of
// being followed.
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

// A link back to a running Proc: it goes into error and the reporter hears
// of it; a forgiving answer still ends the walk with LINK_FAILURE.
ZvStatus refuseCycle(Proc* linked, const ShdrContext* ctx) {
    linked->state |= PROC_IN_ERROR;
    const ZvStatus answer = report(linked, ctx, LINK_FAILURE);
    return answer != 0 ? answer : LINK_FAILURE;
}

// Prepares one linked Proc and walks its own links.
ZvStatus prepareOne(Proc* linked, ShdrContext* ctx, int32_t prepFlags) {
    ZvStatus status = linked->ops.prepare(linked, prepFlags);
    if (status == 0 && linked->params != nullptr) {
        linked->state |= PROC_RUNNING;
        status = prepareLinks(linked->params, ctx, prepFlags);
        linked->state &= ~PROC_RUNNING;
    }
    return status;
}

// The shade of one linked Proc with its before and after links around it.
ZvStatus runLinked(Proc* linked, ShdrContext* ctx, void* out, int32_t n) {
    if ((linked->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((linked->state & PROC_RUNNING) != 0) return refuseCycle(linked, ctx);
    linked->state |= PROC_RUNNING;
    ZvStatus status = 0;
    if ((linked->linkFlags & PROC_LINK_BEFORE) != 0 && linked->params != nullptr)
        status = executeLinks(linked->params, ctx, LINK_BEFORE, n);
    if (status == 0) status = linked->ops.shade(linked, ctx, out, n);
    if (status == 0 && (linked->linkFlags & PROC_LINK_AFTER) != 0 && linked->params != nullptr)
        status = executeLinks(linked->params, ctx, LINK_AFTER, n);
    linked->state &= ~PROC_RUNNING;
    return status;
}

void* linkOutput(const ProcParam& param) {
    return param.value != nullptr ? param.value->storage : nullptr;
}

} // namespace

// Preparing for the frame.
ZvStatus initShadTree(Proc* proc, ShdrContext* ctx, int32_t prepFlags) {
    if ((proc->state & PROC_PREPARED) != 0) return 0;
    if ((proc->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((proc->state & PROC_RUNNING) != 0) return refuseCycle(proc, ctx);
    ZvStatus status = proc->ops.prepare != nullptr ? proc->ops.prepare(proc, prepFlags) : 0;
    if (status == 0 && proc->params != nullptr) {
        proc->state |= PROC_RUNNING;
        status = prepareLinks(proc->params, ctx, prepFlags);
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
            const ZvStatus status = (linked->state & PROC_RUNNING) != 0
                                        ? LINK_FAILURE
                                        : prepareOne(linked, ctx, prepFlags);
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

// Running.
ZvStatus executeLinks(ProcParam* params, ShdrContext* ctx, int16_t linkKind, int32_t n) {
    for (ProcParam* p = params; p->name != nullptr; ++p) {
        Proc* linked = p->link;
        if (p->linkKind != linkKind || linked == nullptr || linked->ops.shade == nullptr) continue;
        const ZvStatus status = runLinked(linked, ctx, linkOutput(*p), n);
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus execLink(Proc* proc, ShdrContext* ctx, int paramIndex, int32_t n) {
    if (proc->params == nullptr) return LINK_FAILURE;
    const ProcParam& param = proc->params[paramIndex];
    Proc* linked = param.link;
    if (linked == nullptr || linked->ops.shade == nullptr) return 0;
    if ((linked->state & PROC_IN_ERROR) != 0) return LINK_FAILURE;
    if ((linked->state & PROC_RUNNING) != 0) return refuseCycle(linked, ctx);
    linked->state |= PROC_RUNNING;
    ZvStatus status = 0;
    if (linked->params != nullptr) status = executeLinks(linked->params, ctx, LINK_BEFORE, n);
    if (status == 0) status = linked->ops.shade(linked, ctx, linkOutput(param), n);
    if (status == 0 && linked->params != nullptr)
        status = executeLinks(linked->params, ctx, LINK_AFTER, n);
    linked->state &= ~PROC_RUNNING;
    return status;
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
