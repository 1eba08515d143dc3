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

const LibContextHooks kDefaults = {noPrimClasses, freeClassTable, noUserClasses, freePathText,
                                   nullptr,       nullptr,        nullptr,       nullptr};

// The hooks in force for every context made from now on.
LibContextHooks gHooks = kDefaults;

} // namespace

// Registration keeps the defaults for procedures left null.
void setLibContextHooks(const LibContextHooks& hooks) {
    gHooks = hooks;
    if (gHooks.copyPrimClasses == nullptr) gHooks.copyPrimClasses = kDefaults.copyPrimClasses;
    if (gHooks.freePrimClasses == nullptr) gHooks.freePrimClasses = kDefaults.freePrimClasses;
    if (gHooks.freeUserClasses == nullptr) gHooks.freeUserClasses = kDefaults.freeUserClasses;
    if (gHooks.freeSearchPath == nullptr) gHooks.freeSearchPath = kDefaults.freeSearchPath;
}

const LibContextHooks& libContextHooks() {
    return gHooks;
}
