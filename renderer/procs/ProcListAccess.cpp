// Addressing list entries and fetching their texts, Procs and flag words.
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

// Entry numbers in 16-bit arithmetic, as the list's count is.
ZvStatus getEntByIdx(ProcList* list, int32_t group, int32_t index, ProcListEntry** entry) {
    *entry = nullptr;
    int16_t number = 0;
    if (list->groupStarts != nullptr) {
        // A group outside the starts has no first entry to read.
        if (group < 0 || group >= list->groupCount) return BAD_ATTR_OFFSET;
        const int16_t start = list->groupStarts[group];
        number = index == -1 ? start : static_cast<int16_t>(start + index);
    } else {
        number = static_cast<int16_t>(index == -1 ? group : index);
    }
    if (number < 0 || number >= list->count) return BAD_ATTR_OFFSET;
    *entry = &list->entries[number];
    return 0;
}

ZvStatus getDescByIdx(ProcList* list, int32_t group, int32_t index, const char** text) {
    *text = nullptr;
    if (list == nullptr) return MISSING_ATTR_LIST;
    ProcListEntry* entry = nullptr;
    const ZvStatus status = getEntByIdx(list, group, index, &entry);
    if (status != 0) return status;
    if (entry->desc == nullptr) return NULL_DESCRIPTOR;
    *text = entry->desc;
    return 0;
}

namespace {

// getProcByIdx with the link level a Proc made here gets; a level beyond
// MAX_LINK_DEPTH makes nothing and answers LINK_FAILURE.
ZvStatus fetchEntryProc(ProcList* list, RenderGlobals* globals, int32_t group, int32_t index,
                        int32_t depth, int32_t* needs, Proc** proc) {
    *needs = 0;
    *proc = nullptr;
    if (list == nullptr) return MISSING_ATTR_LIST;
    ProcListEntry* entry = nullptr;
    ZvStatus status = getEntByIdx(list, group, index, &entry);
    if (status != 0) return status;
    if (entry->proc != nullptr) {
        Proc* existing = entry->proc;
        // A link back to a Proc whose own description is still being read
        // (a self link or a cycle) is refused.
        if ((existing->state & PROC_BUILDING) != 0) return LINK_FAILURE;
        *proc = existing;
        *needs = existing->needs;
        return (existing->state & PROC_IN_ERROR) != 0 ? LINK_FAILURE : 0;
    }
    if (entry->desc == nullptr) return NULL_DESCRIPTOR;
    // Making the Proc reads its description, which makes its own links in
    // turn: a chain deeper than the walks follow is refused here.
    if (depth > MAX_LINK_DEPTH) return LINK_FAILURE;
    Proc* made = nullptr;
    status = descToEntryProc(list, globals, entry, group, &made, depth);
    if (made != nullptr) {
        entry->proc = made;
        made->entry = entry;
        *proc = made;
        if (status == 0) *needs = made->needs;
    }
    return status;
}

} // namespace

ZvStatus getProcByIdx(ProcList* list, RenderGlobals* globals, int32_t group, int32_t index,
                      int32_t* needs, Proc** proc) {
    return fetchEntryProc(list, globals, group, index, 0, needs, proc);
}

ZvStatus getLinkedProcByIdx(ProcList* list, const Proc* owner, int32_t group, int32_t index,
                            int32_t* needs, Proc** proc) {
    return fetchEntryProc(list, owner->owner, group, index, owner->linkDepth + 1, needs, proc);
}

// Flag words of a group's first entry.
ZvStatus getEntryFlags(ProcList* list, int32_t group, int32_t* flags, int32_t* has) {
    ProcListEntry* entry = nullptr;
    const ZvStatus status = getEntByIdx(list, group, -1, &entry);
    if (status != 0) return status;
    *flags = entry->flags;
    *has = entry->hasFlags;
    return 0;
}

ZvStatus setEntryFlags(ProcList* list, int32_t group, int32_t flags) {
    ProcListEntry* entry = nullptr;
    const ZvStatus status = getEntByIdx(list, group, -1, &entry);
    if (status != 0) return status;
    entry->flags = flags;
    entry->hasFlags = 1;
    return 0;
}
