// Parameter and per-sample variable tables of a Proc. Each entry reaches its
// value through a stack of value nodes whose top is the current value, so a
// procedure reads its values through plain pointers while shading, and a
// linked procedure writes its results straight into the same storage.
// Defined in ParamSizes.cpp, ShdrInt.cpp and StackUtils.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Proc;

// One level of a value stack. The first two fields are the storage and the
// next (older) level; size is the number of bytes the storage holds, and
// owned says whether the node's storage is freed with it (storage that a
// procedure points at a field of its private block is not).
struct ProcValue {
    void* storage;
    ProcValue* next;
    int32_t size;
    int32_t owned;
};

// Link kinds of a parameter.
constexpr int16_t LINK_PLAIN = 1;     // a value; a link written here is never run
constexpr int16_t LINK_BEFORE = 4;    // run before the owner's shade
constexpr int16_t LINK_ON_DEMAND = 5; // run by the owner through execLink
constexpr int16_t LINK_AFTER = 6;     // run after the owner's shade

// One parameter entry; a table ends with an entry whose name is null.
struct ProcParam {
    const char* name; // constant text, not owned
    Proc* link;       // linked Proc (one reference), or null
    int32_t reserved; // always 0
    ProcValue* value; // value stack, null when the type has no storage
    int16_t type;     // ParamType; 0 for before and after
    int16_t linkKind; // LINK_*
};

// One per-sample variable; a table ends with an entry whose node is null.
struct ProcVar {
    ProcValue* value;
    int32_t size;    // bytes of one element
    int32_t varying; // non-zero: 32 elements
};

// A parameter of a constant table that create copies: the value lives at the
// given offset of the Proc's private block. Such a table ends with a null name.
struct StaticParam {
    const char* name;
    int16_t type;
    int16_t linkKind;
    size_t offset;
};

// Bytes of one element of a ParamType (1 to 15 and their varying forms 21 to
// 35); 0 for every other type.
int paramTypeSize(int16_t type);

// Bytes a parameter of the type holds when declared: one element, or 32 for
// the varying types (21 and up).
int paramStorageSize(int16_t type);

// Bytes the description parser writes for a value of the type (also for the
// types whose storage the procedure provides: 3, 23, 40 to 42); 0 when a value
// of the type is never parsed.
int paramParseSize(int16_t type);

// Declaring. Each answers 0, FAILURE when the table it needs was not made, or
// NO_MEMORY (the entry then keeps what was made so far).
// A zeroed table of n + 3 entries: entry n is "before" (type 0, kind 4), entry
// n + 1 "after" (type 0, kind 6), entry n + 2 the terminator.
ZvStatus allocParams(Proc* proc, int n);
// Fills entry i; a type other than 0 gets a value node and its storage.
ZvStatus declareParam(Proc* proc, int i, const char* name, int16_t type, int16_t linkKind);
// A zeroed variable table of n + 1 entries.
ZvStatus allocVars(Proc* proc, int n);
// Fills variable i with a node and size bytes of storage (32 x size when varying).
ZvStatus declareVar(Proc* proc, int i, int32_t size, int32_t varying);
// Copies a constant table (up to its null name) and points each entry with a
// type at the private block at its offset; the private block must exist.
ZvStatus declareStaticParams(Proc* proc, const StaticParam* table);
// Points the current value of parameter i at storage of the procedure's own
// (not freed with the table); any storage the node owned is freed.
ZvStatus setParamStorage(Proc* proc, int i, void* storage, int32_t size);
// Pop every level of every stack, owned storage included, then free the
// table; a missing table is ignored. Links are not released here.
void freeParams(Proc* proc);
void freeVars(Proc* proc);

// Value stacks.
// A copy of the current value of every parameter whose link kind is not 1 and
// that has storage (and of every variable) becomes the new current value.
ZvStatus pushParams(Proc* proc);
ZvStatus pushVars(Proc* proc);
// The current value of every entry with a node is dropped and the one below
// becomes current; 1 when no entry had a node, else 0.
ZvStatus popParams(Proc* proc);
ZvStatus popVars(Proc* proc);

// Index of the parameter of the given name (exact match), or -1.
int findParam(const Proc* proc, const char* name);
