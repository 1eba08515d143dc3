// Loading and unloading the library, korvortInit and the release of the
// shared record.
#include <cstdio>

#include "guide/guide_internal.h"

#ifndef KORVOR_VIEWER_PROGRAM
#define KORVOR_VIEWER_PROGRAM ""
#endif

namespace korvor {

void releaseShared() {
    releaseSharedRecord();
    UnregisterClassA(kTrapClass, guideProcess().instance);
    qlowinRemoveModuleResources(guideProcess().instance);
    guideProcess().instance = 0;
}

namespace {

// What process attach does: keep the module, register its resources and
// the viewer's program entry, and run korvortInit.
__attribute__((constructor)) void libraryLoaded() {
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&libraryLoaded));
    registerGuideResources(module);
    char entry[64];
    LoadStringA(module, kViewerCommandString, entry, sizeof entry);
    // The built viewer is the entry's default; QLOWIN_PROGRAM_WINHLP32 names another.
    if (*KORVOR_VIEWER_PROGRAM) qlowinRegisterProgram(entry, KORVOR_VIEWER_PROGRAM);
    if (korvortInit(module, 0) != kOk)
        std::fprintf(stderr, "korvor20: the trap window class cannot be registered\n");
}

__attribute__((destructor)) void libraryUnloaded() {
    releaseShared();
}

} // namespace
} // namespace korvor

using namespace korvor;

extern "C" WORD korvortInit(HINSTANCE instance, DWORD) {
    guideProcess().instance = instance;
    WNDCLASSA cls{};
    cls.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = trapWndProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorA(0, IDC_ARROW);
    cls.hbrBackground = 2;
    cls.lpszMenuName = nullptr;
    cls.lpszClassName = kTrapClass;
    if (RegisterClassA(&cls) || GetLastError() == static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS))
        return kOk;
    return kFailed;
}
