// Pushing and popping the value stacks of parameters and variables.
#include <cstring>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ZbMemory.h"

namespace {

// A new top level holding a copy of the current value; NO_MEMORY leaves the
// stack as it was.
ZvStatus pushCopy(ProcValue** top) {
    ProcValue* current = *top;
    auto* node = static_cast<ProcValue*>(procAlloc(sizeof(ProcValue)));
    if (node == nullptr) return NO_MEMORY;
    node->storage = procAlloc(static_cast<size_t>(current->size));
    if (node->storage == nullptr) {
        procFree(node);
        return NO_MEMORY;
    }
    std::memcpy(node->storage, current->storage, static_cast<size_t>(current->size));
    node->size = current->size;
    node->owned = 1;
    node->next = current;
    *top = node;
    return 0;
}

// Drops the top level; the one below becomes current.
void popTop(ProcValue** top) {
    ProcValue* node = *top;
    *top = node->next;
    if (node->owned) procFree(node->storage);
    procFree(node);
}

bool hasStorage(const ProcValue* node) {
    return node != nullptr && node->storage != nullptr && node->size > 0;
}

} // namespace

// Parameters: plain values (link kind 1) are not pushed.
ZvStatus pushParams(Proc* proc) {
    if (proc->params == nullptr) return 0;
    for (ProcParam* p = proc->params; p->name != nullptr; ++p) {
        if (p->linkKind == LINK_PLAIN || !hasStorage(p->value)) continue;
        const ZvStatus status = pushCopy(&p->value);
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus popParams(Proc* proc) {
    bool any = false;
    if (proc->params != nullptr) {
        for (ProcParam* p = proc->params; p->name != nullptr; ++p) {
            if (p->value == nullptr) continue;
            any = true;
            popTop(&p->value);
        }
    }
    return any ? 0 : FAILURE;
}

// Variables.
ZvStatus pushVars(Proc* proc) {
    if (proc->vars == nullptr) return 0;
    for (ProcVar* v = proc->vars; v->value != nullptr; ++v) {
        if (!hasStorage(v->value)) continue;
        const ZvStatus status = pushCopy(&v->value);
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus popVars(Proc* proc) {
    bool any = false;
    if (proc->vars != nullptr) {
        // Walked over the whole block: a variable whose last level goes looks
        // like the terminator, and the ones after it must still be popped.
        const size_t length = countedSize(proc->vars) / sizeof(ProcVar);
        for (size_t i = 0; i < length; ++i) {
            if (proc->vars[i].value == nullptr) continue;
            any = true;
            popTop(&proc->vars[i].value);
        }
    }
    return any ? 0 : FAILURE;
}
