// The procedure module's answers to what the renderer core asks of shading
// procedures: lists, the error procedure and the state of Procs. They are
// registered with the core at load.
#include "renderer/core/ShadingHooks.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

namespace {

// Lists.
ZvStatus makeCoreProcList(char** texts, int32_t n, const int16_t* groupStarts, int32_t m,
                          ProcList** list) {
    *list = makeProcList(texts, n, groupStarts, m);
    return *list != nullptr ? 0 : NO_MEMORY;
}

ZvStatus getGroupProc(ProcList* list, RenderGlobals* globals, int32_t group, int32_t* needs,
                      Proc** proc) {
    return getProcByIdx(list, globals, group, -1, needs, proc);
}

ZvStatus getGroupNeeds(ProcList* list, int32_t group, int32_t* needs, int32_t* known) {
    return getEntryFlags(list, group, needs, known);
}

ZvStatus setGroupNeeds(ProcList* list, int32_t group, int32_t needs) {
    return setEntryFlags(list, group, needs);
}

// The error procedure: bound to "errorShader" and taken once; its setup gets
// the Proc's needs and output type, and its success marks the Proc as one
// after which no atmosphere runs. A failing step leaves no Proc behind.
ZvStatus makeErrorProc(LibContext* context, RenderGlobals* globals, Proc** out) {
    *out = nullptr;
    Proc* proc = newProc(globals);
    if (proc == nullptr) return NO_MEMORY;
    takeObject(&proc->header);
    ZvStatus status = bindProcByName(context, "errorShader", proc);
    if (status == 0 && proc->ops.setup != nullptr)
        status = proc->ops.setup(proc, &proc->needs, &proc->outType);
    if (status != 0) {
        releaseObject(&proc->header);
        return status;
    }
    proc->state |= PROC_NO_ATMOSPHERE;
    *out = proc;
    return 0;
}

// The state of a Proc.
void* procPrivateData(Proc* proc) {
    return proc != nullptr ? proc->priv : nullptr;
}

int16_t procOutputType(const Proc* proc) {
    return proc->outType;
}

int32_t procNeeds(const Proc* proc) {
    return proc->needs;
}

bool procFailed(const Proc* proc) {
    return (proc->state & PROC_IN_ERROR) != 0;
}

void markProcFailed(Proc* proc) {
    proc->state |= PROC_IN_ERROR;
}

// The render-time light lists register their own hooks.
[[maybe_unused]] const bool kRegistered = [] {
    ShadingHooks hooks{};
    hooks.makeProcList = makeCoreProcList;
    hooks.makeErrorProc = makeErrorProc;
    hooks.procPrivateData = procPrivateData;
    hooks.getGroupProc = getGroupProc;
    hooks.getGroupNeeds = getGroupNeeds;
    hooks.setGroupNeeds = setGroupNeeds;
    hooks.procOutputType = procOutputType;
    hooks.procNeeds = procNeeds;
    hooks.procFailed = procFailed;
    hooks.markProcFailed = markProcFailed;
    setShadingHooks(hooks);
    return true;
}();

} // namespace
