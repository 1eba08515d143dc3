// Default hooks of the library context and their registration.
#include "renderer/core/LibContextHooks.h"

#include "renderer/core/LibContext.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Without a registry there are no built-in classes to copy.
ZvStatus noPrimClasses(LibContext* context) {
    context->primClasses = nullptr;
    return 0;
}

// A class table is a single counted block.
ZvStatus freeClassTable(LibContext* context) {
    freeBytes(context->primClasses);
    context->primClasses = nullptr;
    return 0;
}

// Without a registry no user class can have been made.
ZvStatus noUserClasses(LibContext* context) {
    context->userClasses = nullptr;
    context->userClassCount = 0;
    return 0;
}

constexpr LibContextHooks kDefaults = {noPrimClasses, freeClassTable, noUserClasses};

// The hooks in force for every context made from now on.
LibContextHooks gHooks = kDefaults;

} // namespace

// Registration replaces only what it is given.
void setLibContextHooks(const LibContextHooks& hooks) {
    if (hooks.copyPrimClasses != nullptr) gHooks.copyPrimClasses = hooks.copyPrimClasses;
    if (hooks.freePrimClasses != nullptr) gHooks.freePrimClasses = hooks.freePrimClasses;
    if (hooks.freeUserClasses != nullptr) gHooks.freeUserClasses = hooks.freeUserClasses;
}

const LibContextHooks& libContextHooks() {
    return gHooks;
}
