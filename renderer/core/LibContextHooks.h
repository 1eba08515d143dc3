// What the library context asks of the primitive registry and the texture
// tables. Those modules fill these hooks at load; until then the defaults
// keep a context without built-in classes or format tables.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;

struct LibContextHooks {
    ZvStatus (*copyPrimClasses)(LibContext* context); // fills primClasses; NO_MEMORY
    ZvStatus (*freePrimClasses)(LibContext* context);
    ZvStatus (*freeUserClasses)(LibContext* context); // frees them and zeroes the count
    ZvStatus (*freeSearchPath)(LibContext* context);
    const int32_t* elementSizes; // the constant tables the context points at
    const int32_t* dimensions;
    const void* installProcs;
    const void* detectProcs;
};

// Replaces the hooks that are given (non-null); the others stay as they are.
void setLibContextHooks(const LibContextHooks& hooks);

// The hooks in force.
const LibContextHooks& libContextHooks();
