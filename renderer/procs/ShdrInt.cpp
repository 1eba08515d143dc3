// Declaring parameter and variable tables, and freeing them.
#include <cstring>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ZbMemory.h"

namespace {

// A node over size bytes of zeroed storage of its own; null when out of memory.
// Types without storage get a node with none, which the procedure points at
// storage of its own.
ProcValue* newValueNode(int32_t size) {
    auto* node = static_cast<ProcValue*>(procAlloc(sizeof(ProcValue)));
    if (node == nullptr) return nullptr;
    node->storage = nullptr;
    node->next = nullptr;
    // A node without storage keeps size 0 and owned 0, so freeing it leaves alone whatever storage
    // it is pointed at later.
    node->size = 0;
    node->owned = 0;
    if (size > 0) {
        node->storage = procAlloc(static_cast<size_t>(size));
        if (node->storage == nullptr) {
            procFree(node);
            return nullptr;
        }
        std::memset(node->storage, 0, static_cast<size_t>(size));
        node->size = size;
        node->owned = 1;
    }
    return node;
}

// Drops every level of a stack.
void freeStack(ProcValue* node) {
    while (node != nullptr) {
        // The link is read before the node that holds it is freed.
        ProcValue* next = node->next;
        if (node->owned) procFree(node->storage);
        procFree(node);
        node = next;
    }
}

// Entries a table block holds (walked whole when freeing, so entries declared
// after a gap are not lost).
template <typename T> size_t tableLength(const T* table) {
    return countedSize(table) / sizeof(T);
}

} // namespace

// Parameter tables.
ZvStatus allocParams(Proc* proc, int n) {
    if (n < 0) return INVALID_ARGUMENT;
    // The old table goes first, so when the allocation below fails the procedure has no table at
    // all.
    freeParams(proc);
    // Three entries more than asked for: "before", "after" and a zeroed one that ends the list.
    // With n = 2 they sit at 2, 3 and 4.
    const size_t bytes = sizeof(ProcParam) * (static_cast<size_t>(n) + 3);
    auto* table = static_cast<ProcParam*>(procAlloc(bytes));
    if (table == nullptr) return NO_MEMORY;
    // Zeroing gives undeclared entries a null value, which freeParams can walk over.
    std::memset(table, 0, bytes);
    table[n].name = "before";
    table[n].linkKind = LINK_BEFORE;
    table[n + 1].name = "after";
    table[n + 1].linkKind = LINK_AFTER;
    proc->params = table;
    return 0;
}

ZvStatus declareParam(Proc* proc, int i, const char* name, int16_t type, int16_t linkKind) {
    if (proc->params == nullptr) return FAILURE;
    // i must lie within the table that allocParams made.
    ProcParam& param = proc->params[i];
    // Only the pointer is kept, so the text must live as long as the table.
    param.name = name;
    param.type = type;
    param.linkKind = linkKind;
    param.link = nullptr;
    param.reserved = 0;
    // A parameter of type 0 has no value node, and setParamStorage answers FAILURE for it.
    if (type == 0) return 0;
    param.value = newValueNode(paramStorageSize(type));
    return param.value != nullptr ? 0 : NO_MEMORY;
}

ZvStatus declareStaticParams(Proc* proc, const StaticParam* table) {
    int n = 0;
    while (table[n].name != nullptr)
        ++n;
    const size_t bytes = sizeof(ProcParam) * (static_cast<size_t>(n) + 1);
    freeParams(proc);
    auto* params = static_cast<ProcParam*>(procAlloc(bytes));
    if (params == nullptr) return NO_MEMORY;
    std::memset(params, 0, bytes);
    // The table is attached before its nodes are made, so after a failure halfway freeParams can
    // still free those that exist.
    proc->params = params;
    for (int i = 0; i < n; ++i) {
        params[i].name = table[i].name;
        params[i].type = table[i].type;
        params[i].linkKind = table[i].linkKind;
        if (table[i].type == 0) continue;
        params[i].value = newValueNode(0);
        if (params[i].value == nullptr) return NO_MEMORY;
        // The value lives inside the private block, so priv must be set before this call and must
        // stay in place while the table is used. The node does not own it.
        params[i].value->storage = static_cast<char*>(proc->priv) + table[i].offset;
        const int size = paramStorageSize(table[i].type);
        const int parsed = paramParseSize(table[i].type);
        // The larger size is recorded: 4 bytes stored and 16 parsed would give 16.
        params[i].value->size = size > parsed ? size : parsed;
    }
    return 0;
}

ZvStatus setParamStorage(Proc* proc, int i, void* storage, int32_t size) {
    if (proc->params == nullptr) return FAILURE;
    ProcValue* node = proc->params[i].value;
    if (node == nullptr) return FAILURE;
    // Storage is freed only if the node owned it. The new storage remains the caller's, since
    // owned is cleared below.
    if (node->owned) procFree(node->storage);
    node->storage = storage;
    node->size = size;
    node->owned = 0;
    return 0;
}

void freeParams(Proc* proc) {
    if (proc->params == nullptr) return;
    const size_t length = tableLength(proc->params);
    for (size_t i = 0; i < length; ++i)
        freeStack(proc->params[i].value);
    procFree(proc->params);
    // The null makes a second call return at once.
    proc->params = nullptr;
}

int findParam(const Proc* proc, const char* name) {
    if (proc->params == nullptr || name == nullptr) return -1;
    // The search ends at the first entry without a name, so one declared after a gap is not found.
    // In a table from allocParams with all n entries declared, "before" is found at n.
    for (int i = 0; proc->params[i].name != nullptr; ++i) {
        if (std::strcmp(proc->params[i].name, name) == 0) return i;
    }
    return -1;
}

// Variable tables.
ZvStatus allocVars(Proc* proc, int n) {
    if (n < 0) return INVALID_ARGUMENT;
    freeVars(proc);
    // The extra zeroed entry ends the table, so n = 0 still gives a valid block.
    const size_t bytes = sizeof(ProcVar) * (static_cast<size_t>(n) + 1);
    auto* table = static_cast<ProcVar*>(procAlloc(bytes));
    if (table == nullptr) return NO_MEMORY;
    std::memset(table, 0, bytes);
    proc->vars = table;
    return 0;
}

ZvStatus declareVar(Proc* proc, int i, int32_t size, int32_t varying) {
    if (proc->vars == nullptr) return FAILURE;
    ProcVar& var = proc->vars[i];
    var.size = size;
    var.varying = varying;
    // A varying variable gets room for 32 values while var.size stays that of one: size 12 takes
    // 384 bytes.
    var.value = newValueNode(varying ? size * 32 : size);
    return var.value != nullptr ? 0 : NO_MEMORY;
}

void freeVars(Proc* proc) {
    if (proc->vars == nullptr) return;
    const size_t length = tableLength(proc->vars);
    // As for parameters, the whole block is walked, so undeclared entries in between do no harm.
    for (size_t i = 0; i < length; ++i)
        freeStack(proc->vars[i].value);
    procFree(proc->vars);
    proc->vars = nullptr;
}
