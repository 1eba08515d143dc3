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

// The search path is one counted text.
ZvStatus freePathText(LibContext* context) {
    freeBytes(context->searchPath);
    context->searchPath = nullptr;
    return 0;
}

constexpr LibContextHooks kDefaults = {noPrimClasses, freeClassTable, noUserClasses, freePathText,
                                       nullptr,       nullptr,        nullptr,       nullptr};

// The hooks in force for every context made from now on.
LibContextHooks gHooks = kDefaults;

} // namespace

// Registration replaces only what it is given, so the primitive registry and
// the texture tables can each register their part.
void setLibContextHooks(const LibContextHooks& hooks) {
    if (hooks.copyPrimClasses != nullptr) gHooks.copyPrimClasses = hooks.copyPrimClasses;
    if (hooks.freePrimClasses != nullptr) gHooks.freePrimClasses = hooks.freePrimClasses;
    if (hooks.freeUserClasses != nullptr) gHooks.freeUserClasses = hooks.freeUserClasses;
    if (hooks.freeSearchPath != nullptr) gHooks.freeSearchPath = hooks.freeSearchPath;
    if (hooks.elementSizes != nullptr) gHooks.elementSizes = hooks.elementSizes;
    if (hooks.dimensions != nullptr) gHooks.dimensions = hooks.dimensions;
    if (hooks.installProcs != nullptr) gHooks.installProcs = hooks.installProcs;
    if (hooks.detectProcs != nullptr) gHooks.detectProcs = hooks.detectProcs;
}

const LibContextHooks& libContextHooks() {
    return gHooks;
}
