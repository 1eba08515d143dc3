// What the renderer core asks of the procedure module: description lists,
// the renderer's error procedure and the procedures of surface groups. The
// module registers these with the core at load.
#include "renderer/core/ShadingHooks.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

namespace {

ZvStatus makeList(char** texts, int32_t n, const int16_t* groupStarts, int32_t m, ProcList** list) {
    *list = makeProcList(texts, n, groupStarts, m);
    return *list != nullptr ? 0 : NO_MEMORY;
}

// A procedure bound by name, set up and taken once by the caller.
ZvStatus makeNamedProc(LibContext* context, RenderGlobals* globals, const char* name, Proc** out) {
    *out = nullptr;
    Proc* proc = newProc(globals);
    if (proc == nullptr) return NO_MEMORY;
    takeObject(&proc->header);
    ZvStatus status = bindProcByName(context, name, proc);
    if (status == 0 && proc->ops.setup != nullptr)
        status = proc->ops.setup(proc, &proc->needs, &proc->outType);
    if (status != 0) {
        releaseObject(&proc->header);
        return status;
    }
    *out = proc;
    return 0;
}

// The error procedure: bound to "errorShader", set up, marked to have no
// atmosphere after it, and taken once by the renderer.
ZvStatus makeErrorProc(LibContext* context, RenderGlobals* globals, Proc** out) {
    const ZvStatus status = makeNamedProc(context, globals, "errorShader", out);
    if (status == 0) (*out)->state |= PROC_NO_ATMOSPHERE;
    return status;
}

void* privateData(Proc* proc) {
    return proc->priv;
}

// A surface or atmosphere group is addressed through its first entry.
ZvStatus groupProc(ProcList* list, RenderGlobals* globals, int32_t group, int32_t* needs,
                   Proc** proc) {
    return getProcByIdx(list, globals, group, -1, needs, proc);
}

ZvStatus groupNeeds(ProcList* list, int32_t group, int32_t* needs, int32_t* known) {
    return getEntryFlags(list, group, needs, known);
}

ZvStatus setGroupNeeds(ProcList* list, int32_t group, int32_t needs) {
    return setEntryFlags(list, group, needs);
}

int16_t outputType(const Proc* proc) {
    return proc->outType;
}

int32_t procNeeds(const Proc* proc) {
    return proc->needs;
}

bool procFailed(const Proc* proc) {
    return (proc->state & PROC_IN_ERROR) != 0;
}

void markFailed(Proc* proc) {
    proc->state |= PROC_IN_ERROR;
}

[[maybe_unused]] const bool kRegistered = [] {
    ShadingHooks hooks{};
    hooks.makeProcList = makeList;
    hooks.makeErrorProc = makeErrorProc;
    hooks.procPrivateData = privateData;
    hooks.getGroupProc = groupProc;
    hooks.getGroupNeeds = groupNeeds;
    hooks.setGroupNeeds = setGroupNeeds;
    hooks.procOutputType = outputType;
    hooks.procNeeds = procNeeds;
    hooks.procFailed = procFailed;
    hooks.markProcFailed = markFailed;
    hooks.makeNamedProc = makeNamedProc;
    setShadingHooks(hooks);
    return true;
}();

} // namespace
