// Proc records: making, binding by name and destroying.
#include "renderer/procs/Proc.h"

#include <cstring>

#include "renderer/core/UserProc.h"
#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ErrorReport.h"

namespace {

// The error reporter's check of a procedure reads its output type here.
int16_t readOutputType(const Proc* proc) {
    return proc != nullptr ? proc->outType : int16_t(0);
}

// Registered when the module is loaded.
const bool gReaderRegistered = (setProcOutputTypeReader(readOutputType), true);

} // namespace

// Records.
Proc* newProc(RenderGlobals* owner) {
    auto* proc = static_cast<Proc*>(procAlloc(sizeof(Proc)));
    if (proc == nullptr) return nullptr;
    std::memset(proc, 0, sizeof(Proc));
    proc->header.destroy = destroyProc;
    proc->owner = owner;
    return proc;
}

// Destroying. A Proc's links are dropped here rather than through
// releaseLinks: a linked Proc that nobody holds any more joins the list of
// Procs to free instead of being destroyed by a nested call, so freeing a long
// chain needs no more stack than freeing one Proc.
namespace {

// Drops the links of one Proc; the linked Procs whose count falls to 0 are
// put in front of *pending (those with another destroy procedure go now).
void dropLinks(Proc* proc, Proc** pending) {
    for (ProcParam* p = proc->params; p->name != nullptr; ++p) {
        Proc* linked = p->link;
        if (linked == nullptr) continue;
        p->link = nullptr;
        if (--linked->header.refCount > 0) continue;
        if (linked->header.destroy != destroyProc) {
            linked->header.destroy(&linked->header);
            continue;
        }
        linked->nextToFree = *pending;
        *pending = linked;
    }
}

} // namespace

ZvStatus destroyProc(ObjectHeader* record) {
    (void)gReaderRegistered;
    Proc* pending = reinterpret_cast<Proc*>(record);
    pending->nextToFree = nullptr;
    while (pending != nullptr) {
        Proc* proc = pending;
        pending = proc->nextToFree;
        if (proc->entry != nullptr && proc->entry->proc == proc) proc->entry->proc = nullptr;
        proc->entry = nullptr;
        if (proc->params != nullptr) dropLinks(proc, &pending);
        if (proc->ops.cleanup != nullptr) proc->ops.cleanup(proc);
        procFree(proc);
    }
    return 0;
}

// Binding.
ZvStatus lookupProcClass(LibContext* /*context*/, const char* name, Proc* proc) {
    const ProcClass* entry = findProcClass(name);
    if (entry == nullptr) return UNKNOWN_SHADER;
    proc->header.destroy = destroyProc;
    proc->linkFlags = 0;
    proc->ops = entry->ops;
    return 0;
}

ZvStatus bindProcByName(LibContext* context, const char* name, Proc* proc) {
    ZvStatus status = lookupProcClass(context, name, proc);
    if (status == UNKNOWN_SHADER) {
        void* linked = nullptr;
        status = RTLProc(name, &linked);
    }
    if (status != 0) return status;
    return proc->ops.create != nullptr ? proc->ops.create(proc) : 0;
}
