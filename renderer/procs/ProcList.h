// Procedure lists: the description texts of one list divided into groups,
// whose entries make their Proc the first time somebody asks for it. Links
// between procedures ("name@N") are entry numbers in the same group.
// Defined in LinkUtils.cpp, ProcColor.cpp, ProcList.cpp, ProcListAccess.cpp and VecOps.cpp.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct Proc;
struct ProcParam;
struct RenderGlobals;
struct ShdrContext;

// One entry: the Proc (not counted as a reference), the owned text, and a
// flag word the primitive code caches per surface entry.
struct ProcListEntry {
    Proc* proc;
    char* desc;
    int32_t hasFlags;
    int32_t flags;
};

// A list (counted record, header first; destroy is freeProcList).
struct ProcList {
    ObjectHeader header;
    int16_t reserved0;
    int16_t reserved1;
    int16_t count;
    ProcListEntry* entries;
    int16_t* groupStarts; // one start per group, or null for a single group
    int32_t groupCount;
};

// A list of n zeroed entries and m zeroed group starts; null when n or m is
// negative, n does not fit the 16-bit count, or memory runs out.
ProcList* newProcList(int32_t n, int32_t m, int32_t tag);

// newProcList, then the n texts are taken over (not copied) and the m group
// starts copied; null on failure (the texts then still belong to the caller).
ProcList* makeProcList(char** texts, int32_t n, const int16_t* starts, int32_t m);

// The destroy procedure: frees the texts; an entry Proc loses its entry and
// is destroyed when nobody holds it; then the arrays and the record go.
ZvStatus freeProcList(ObjectHeader* record);

// A counted copy of a description; null for a null text or on exhaustion.
char* newProcDesc(const char* text);

// The entry of a group and index (-1: the group's first entry), computed in
// 16 bits; BAD_ATTR_OFFSET with a null entry when it lies outside the list.
ZvStatus getEntByIdx(ProcList* list, int32_t group, int32_t index, ProcListEntry** entry);

// The text of an entry: MISSING_ATTR_LIST for a null list, the addressing
// statuses, NULL_DESCRIPTOR when the entry has no text.
ZvStatus getDescByIdx(ProcList* list, int32_t group, int32_t index, const char** text);

// The Proc of an entry, made from its text on first use (no reference is
// taken for the caller). LINK_FAILURE for a Proc in error state, which is
// still handed out, and for an entry whose Proc is being made right now.
ZvStatus getProcByIdx(ProcList* list, RenderGlobals* globals, int32_t group, int32_t index,
                      int32_t* needs, Proc** proc);

// getProcByIdx for a link of owner, whose description is being read: an entry
// Proc that has to be made is one link level below owner; LINK_FAILURE (no
// Proc) when that passes MAX_LINK_DEPTH.
ZvStatus getLinkedProcByIdx(ProcList* list, const Proc* owner, int32_t group, int32_t index,
                            int32_t* needs, Proc** proc);

// The flag word of a group's first entry; setting it also sets hasFlags.
ZvStatus getEntryFlags(ProcList* list, int32_t group, int32_t* flags, int32_t* has);
ZvStatus setEntryFlags(ProcList* list, int32_t group, int32_t flags);

// Prepares a Proc and its links for the frame: 0 when prepared already,
// LINK_FAILURE when in error; a failure puts the Proc in error and is reported
// under ATTR_ERROR (TERMINATE passes unchanged). The link walks follow links
// down to MAX_LINK_DEPTH levels; a deeper link is refused like a cycle (the
// linked Proc goes into error and LINK_FAILURE is reported).
ZvStatus initShadTree(Proc* proc, ShdrContext* ctx, int32_t prepFlags);

// The link walks over a parameter table (up to its null name).
ZvStatus prepareLinks(ProcParam* params, ShdrContext* ctx, int32_t prepFlags);
ZvStatus executeLinks(ProcParam* params, ShdrContext* ctx, int16_t linkKind, int32_t n);
void releaseLinks(ProcParam* params);

// Runs the procedure linked to one parameter (kind-5 links) into that
// parameter's storage: LINK_FAILURE without a table, 0 when nothing is linked.
ZvStatus execLink(Proc* proc, ShdrContext* ctx, int paramIndex, int32_t n);

// Colours of descriptions and procedures.
// The shadowColor= token, else the color= token (values five to eight when it
// has more than four), missing components 1; white without either.
void getDescColor(const char* text, float rgba[4]);
// The shadow colour of an entry's Proc: rgb of the filter colour with the
// alpha of the colour; white and 0 without a Proc.
ZvStatus getProcShadowColor(const ProcListEntry* entry, float rgba[4]);
// The line colour of a Proc as four clamped bytes; 1 without a Proc.
ZvStatus getLineColorBytes(Proc* proc, uint8_t bytes[4]);

// Scales n float triples to unit length in place; a zero vector stays zero.
void normalizeVectors(float* vectors, int32_t n);
