// The user procedure list of a library context.
#include "renderer/core/UserProc.h"

#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/system/ZbMemory.h"

// Registration appends so that the list keeps its order.
ZvStatus addUserProc(LibContext* context, const char* name, UserProcCreate create,
                     UserProcEvaluate evaluate, UserProcFree free, int32_t needs) {
    auto* node = static_cast<UserProc*>(allocBytes(sizeof(UserProc)));
    if (node == nullptr) return NO_MEMORY;
    std::memset(node->name, 0, sizeof node->name);
    if (name != nullptr) std::strncpy(node->name, name, sizeof node->name - 1);
    node->create = create;
    node->evaluate = evaluate;
    node->free = free;
    node->needs = needs;
    node->next = nullptr;
    UserProc** tail = &context->userProcs;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}

// Lookup: exact, case-sensitive, first registration wins.
ZvStatus findUserProc(const LibContext* context, const char* name, UserProc** node) {
    *node = nullptr;
    if (name == nullptr) return NULL_DESCRIPTOR;
    for (UserProc* p = context->userProcs; p != nullptr; p = p->next) {
        if (std::strcmp(p->name, name) == 0) {
            *node = p;
            return 0;
        }
    }
    return NULL_DESCRIPTOR;
}

// Clearing frees the nodes only; procedure instances own their private data.
ZvStatus clearUserProcs(LibContext* context) {
    UserProc* p = context->userProcs;
    context->userProcs = nullptr;
    while (p != nullptr) {
        UserProc* next = p->next;
        freeBytes(p);
        p = next;
    }
    return 0;
}

ZvStatus RTLProc(const char* /*name*/, void** /*procedure*/) {
    return STUBBED_OUT;
}
