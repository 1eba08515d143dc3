// Making and freeing procedure lists.
#include "renderer/procs/ProcList.h"

#include <cstring>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcMemory.h"

namespace {

// A zeroed counted array; null for 0 elements or on exhaustion.
void* zeroedArray(size_t count, size_t size, bool* failed) {
    // An empty array is not a failure: failed stays untouched, which lets the caller tell it from
    // exhaustion.
    if (count == 0) return nullptr;
    void* block = procAlloc(count * size);
    if (block == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memset(block, 0, count * size);
    return block;
}

} // namespace

// Lists.
ProcList* newProcList(int32_t n, int32_t m, int32_t /*tag*/) {
    // The entry count is stored as int16_t, so 32768 entries would not fit; groupCount is 32 bits
    // wide and needs no such limit.
    if (n < 0 || m < 0 || n > INT16_MAX) return nullptr;
    auto* list = static_cast<ProcList*>(procAlloc(sizeof(ProcList)));
    if (list == nullptr) return nullptr;
    std::memset(list, 0, sizeof(ProcList));
    list->header.destroy = freeProcList;
    bool failed = false;
    list->entries =
        static_cast<ProcListEntry*>(zeroedArray(size_t(n), sizeof(ProcListEntry), &failed));
    list->groupStarts = static_cast<int16_t*>(zeroedArray(size_t(m), sizeof(int16_t), &failed));
    if (failed) {
        procFree(list->entries);
        procFree(list->groupStarts);
        procFree(list);
        return nullptr;
    }
    list->count = static_cast<int16_t>(n);
    list->groupCount = m;
    return list;
}

ProcList* makeProcList(char** texts, int32_t n, const int16_t* starts, int32_t m) {
    ProcList* list = newProcList(n, m, 0);
    if (list == nullptr) return nullptr;
    // Only the pointers are stored, and freeProcList later passes them to procFree, so the list
    // takes over the texts. When null is returned they still belong to the caller. The group
    // starts are copied.
    for (int32_t i = 0; i < n; ++i)
        list->entries[i].desc = texts[i];
    for (int32_t i = 0; i < m; ++i)
        list->groupStarts[i] = starts[i];
    return list;
}

ZvStatus freeProcList(ObjectHeader* record) {
    auto* list = reinterpret_cast<ProcList*>(record);
    for (int32_t i = 0; i < list->count; ++i) {
        ProcListEntry& entry = list->entries[i];
        procFree(entry.desc);
        entry.desc = nullptr;
        Proc* proc = entry.proc;
        entry.proc = nullptr;
        if (proc == nullptr) continue;
        // A Proc still linked from elsewhere lives on without its entry.
        proc->entry = nullptr;
        // Entries hold their Proc without counting it, so a count of 0 means no link needs it. If
        // destroying this Proc also frees one held by a later entry, destroyProc clears that
        // entry's slot and the loop skips it.
        if (proc->header.refCount <= 0) proc->header.destroy(&proc->header);
    }
    procFree(list->entries);
    procFree(list->groupStarts);
    procFree(list);
    return 0;
}

// Description copies.
char* newProcDesc(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    // The extra byte is for the terminator, which the copy includes: "ka=1" takes five bytes.
    auto* copy = static_cast<char*>(procAlloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length + 1);
    return copy;
}
