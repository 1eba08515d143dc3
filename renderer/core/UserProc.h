// User procedures: named create, evaluate and free operations registered in a
// library context and reached from descriptions through the userDef procedure.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;
struct UserSample;

using UserProcCreate = ZvStatus (*)(const char* parameters, void** privateData);
using UserProcEvaluate = ZvStatus (*)(void* privateData, UserSample* sample);
using UserProcFree = void (*)(void* privateData);

// One registered user procedure (counted memory).
struct UserProc {
    char name[64]; // at most 63 characters; longer names are cut to 63
    UserProcCreate create;
    UserProcEvaluate evaluate;
    UserProcFree free;
    int32_t needs; // attribute and output flags (low byte used by userDef)
    UserProc* next;
};

// Appends a procedure at the end of the list (registration order); 0 or NO_MEMORY.
ZvStatus addUserProc(LibContext* context, const char* name, UserProcCreate create,
                     UserProcEvaluate evaluate, UserProcFree free, int32_t needs);

// The first procedure whose name equals the given one byte for byte; 0, or
// NULL_DESCRIPTOR with a null node.
ZvStatus findUserProc(const LibContext* context, const char* name, UserProc** node);

// Detaches the list and frees every node; answers 0.
ZvStatus clearUserProcs(LibContext* context);

// The lookup of run-time linked procedures: there are none, so it always
// answers STUBBED_OUT and leaves the procedure alone.
ZvStatus RTLProc(const char* name, void** procedure);
