// Reading one description text into a ready Proc.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/Tokenizer.h"

namespace {

// Renderer flag that asks for positions, normals and rays whenever a
// procedure needs second directions.
constexpr int32_t RENDERER_FLAG_SECOND_DIRS = 0x4000;
constexpr int32_t NEEDS_SECOND_DIRS = 0x4000;
constexpr int32_t NEEDS_SECOND_DIRS_EXTRA = 0x1000 | 0x2000 | 0x800000;

// Stores the value text of one "name=value" token in the parameter's current
// storage. Types without storage, and storage smaller than what the type
// writes, take nothing; a string is cut to its storage.
ZvStatus parseValue(ProcParam& param, const char* text) {
    ProcValue* node = param.value;
    if (node == nullptr || node->storage == nullptr) return 0;
    const int16_t type = param.type;
    if (type == PT_STRING32) {
        if (node->size <= 0) return 0;
        char bounded[PT_STRING32_SIZE];
        getParamString(text, bounded);
        const size_t room = node->size < PT_STRING32_SIZE ? size_t(node->size) : sizeof bounded;
        const size_t length = std::strlen(bounded);
        const size_t kept = length < room ? length : room - 1;
        std::memcpy(node->storage, bounded, kept);
        static_cast<char*>(node->storage)[kept] = '\0';
        return 0;
    }
    const int need = paramParseSize(type);
    if (need == 0 || node->size < need) return 0;
    switch (type) {
    case PT_INT:
        getParamInt(text, static_cast<int32_t*>(node->storage));
        return 0;
    case PT_INT + PT_VARYING: {
        auto* values = static_cast<int32_t*>(node->storage);
        getParamInt(text, values);
        for (int i = 1; i < PT_VARYING_SAMPLES; ++i)
            values[i] = values[0];
        return 0;
    }
    case PT_MATRIX3:
    case PT_MATRIX3_ALT:
        getParamMatrix(text, static_cast<float*>(node->storage), 3, 3);
        return 0;
    case PT_STRING:
        return getParamStrAlloc(text, static_cast<char**>(node->storage));
    default:
        storeParamValue(type, text, node->storage);
        return 0;
    }
}

// The entry number of a link: a whole decimal integer in the 16-bit range.
bool readEntryNumber(const char* text, int32_t* number) {
    if (*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || end == text) return false;
    if (value < INT16_MIN || value > INT16_MAX) return false;
    *number = static_cast<int32_t>(value);
    return true;
}

// Resolves "name@N": the Proc of entry N of the group, type-checked against
// the parameter, becomes its link (one reference).
ZvStatus linkParam(Proc* proc, ProcParam& param, const char* numberText, ProcList* list,
                   int32_t group, int32_t* linkNeeds) {
    if (param.linkKind == LINK_BEFORE) proc->linkFlags |= PROC_LINK_BEFORE;
    if (param.linkKind == LINK_AFTER) proc->linkFlags |= PROC_LINK_AFTER;
    int32_t number = 0;
    if (!readEntryNumber(numberText, &number)) return BAD_ATTR_OFFSET;
    Proc* linked = nullptr;
    int32_t needs = 0;
    const ZvStatus status = getLinkedProcByIdx(list, proc, group, number, &needs, &linked);
    if (status != 0) return status;
    if (linked == proc) return LINK_FAILURE;
    if (linked->outType != param.type) return RETURN_TYPE_MISMATCH;
    takeObject(&linked->header);
    Proc* old = param.link;
    param.link = linked;
    if (old != nullptr) releaseObject(&old->header);
    *linkNeeds |= linked->needs;
    return 0;
}

// Binds the procedure of the first token and applies the others in order.
ZvStatus readDescription(Proc* proc, char* copy, ProcList* list, int32_t group) {
    char* tokens[MAX_TOKENS + 1] = {};
    const int count = splitTokens(copy, MAX_TOKENS, tokens, " \t");
    if (count == 0) return NULL_DESCRIPTOR;
    LibContext* context = globalsLibContext(proc->owner);
    ZvStatus status = bindProcByName(context, tokens[0], proc);
    if (status != 0) return status;

    int32_t linkNeeds = 0;
    for (int t = 1; t < count; ++t) {
        char* cut = std::strpbrk(tokens[t], "=@");
        if (cut == nullptr) continue;
        const char mark = *cut;
        *cut = '\0';
        const int index = findParam(proc, tokens[t]);
        if (index < 0) continue;
        ProcParam& param = proc->params[index];
        status = mark == '=' ? parseValue(param, cut + 1)
                             : linkParam(proc, param, cut + 1, list, group, &linkNeeds);
        if (status != 0) return status;
    }

    if (proc->ops.setup != nullptr) {
        status = proc->ops.setup(proc, &proc->needs, &proc->outType);
        if (status != 0) return status;
    }
    if ((globalsRendererFlags(proc->owner) & RENDERER_FLAG_SECOND_DIRS) != 0 &&
        (proc->needs & NEEDS_SECOND_DIRS) != 0)
        proc->needs |= NEEDS_SECOND_DIRS_EXTRA;
    proc->needs |= linkNeeds;
    return 0;
}

// The failure rules: TERMINATE destroys and passes; otherwise the reporter
// decides between destroying (its answer) and a Proc kept in error state.
ZvStatus failDescription(ZvStatus status, RenderGlobals* globals, Proc* proc, Proc** outProc) {
    if (isTerminate(status)) {
        if (proc != nullptr) proc->header.destroy(&proc->header);
        return status;
    }
    const ZvStatus answer = errorHandler(status | ATTR_ERROR, globalsLibContext(globals), nullptr);
    if (answer != 0) {
        if (proc != nullptr) proc->header.destroy(&proc->header);
        return answer;
    }
    if (proc != nullptr) {
        proc->state |= PROC_IN_ERROR;
        *outProc = proc;
    }
    return LINK_FAILURE;
}

// Shared by both entry points: an entry, when given, holds the Proc while its
// text is read; depth is the Proc's link level while its links are made.
ZvStatus makeProc(ProcList* list, RenderGlobals* globals, const char* text, int32_t group,
                  ProcListEntry* entry, int32_t depth, Proc** outProc) {
    *outProc = nullptr;
    Proc* proc = newProc(globals);
    if (proc == nullptr) return failDescription(NO_MEMORY, globals, nullptr, outProc);
    if (entry != nullptr) {
        proc->entry = entry;
        entry->proc = proc;
    }
    if (text == nullptr) return failDescription(NULL_DESCRIPTOR, globals, proc, outProc);
    char* copy = newProcDesc(text);
    if (copy == nullptr) return failDescription(NO_MEMORY, globals, proc, outProc);

    proc->state |= PROC_BUILDING;
    proc->linkDepth = depth;
    const ZvStatus status = readDescription(proc, copy, list, group);
    proc->state &= ~PROC_BUILDING;
    procFree(copy);
    if (status != 0) return failDescription(status, globals, proc, outProc);
    *outProc = proc;
    return 0;
}

} // namespace

// Entry points.
ZvStatus descToProc(ProcList* list, RenderGlobals* globals, const char* text, int32_t group,
                    Proc** outProc) {
    return makeProc(list, globals, text, group, nullptr, 0, outProc);
}

ZvStatus descToEntryProc(ProcList* list, RenderGlobals* globals, ProcListEntry* entry,
                         int32_t group, Proc** outProc, int32_t depth) {
    return makeProc(list, globals, entry->desc, group, entry, depth, outProc);
}
