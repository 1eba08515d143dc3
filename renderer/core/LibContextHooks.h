// What the library context asks of the primitive registry, which fills these
// hooks at load (renderer/core/PrimClass.cpp); until then the defaults keep a
// context without built-in classes.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;

struct LibContextHooks {
    ZvStatus (*copyPrimClasses)(LibContext* context); // fills primClasses; NO_MEMORY
    ZvStatus (*freePrimClasses)(LibContext* context);
    ZvStatus (*freeUserClasses)(LibContext* context); // frees them and zeroes the count
};

// Replaces the hooks that are given (non-null); the others stay as they are.
void setLibContextHooks(const LibContextHooks& hooks);

// The hooks in force.
const LibContextHooks& libContextHooks();
