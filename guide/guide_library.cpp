// Loading and unloading the library, korvortInit and the release of the
// shared record.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "guide/guide_internal.h"

// Where the help viewer is, relative to the folder of this library: the same
// in the build tree and wherever the library is installed.
#ifndef KORVOR_VIEWER_BESIDE_LIBRARY
#define KORVOR_VIEWER_BESIDE_LIBRARY "korvor20/korvor_viewer"
#endif

namespace korvor {

void releaseShared() {
    releaseSharedRecord();
    UnregisterClassA(kTrapClass, guideProcess().instance);
    qlowinRemoveModuleResources(guideProcess().instance);
    guideProcess().instance = 0;
}

namespace {

// The viewer beside the library this code is loaded from; empty when the
// library's own file cannot be told.
std::string viewerBesideLibrary(const void* codeAddress) {
    Dl_info info{};
    if (!dladdr(codeAddress, &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1) + KORVOR_VIEWER_BESIDE_LIBRARY;
}

// What process attach does: keep the module, register its resources and
// the viewer's program entry, and run korvortInit.
__attribute__((constructor)) void libraryLoaded() {
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&libraryLoaded));
    registerGuideResources(module);
    char entry[64];
    LoadStringA(module, kViewerCommandString, entry, sizeof entry);
    // The viewer beside the library is the entry's default;
    // QLOWIN_PROGRAM_WINHLP32 names another.
    const std::string viewer = viewerBesideLibrary(reinterpret_cast<const void*>(&libraryLoaded));
    if (!viewer.empty()) qlowinRegisterProgram(entry, viewer.c_str());
    if (korvortInit(module, 0) != kOk)
        std::fprintf(stderr, "korvor20: the trap window class cannot be registered\n");
}

// A static copy of the library inside a program (the fuzz build's) would
// run this after the program's own records of the layer are gone: that
// program releases the shared record itself, while they still exist.
#ifndef KORVOR_STATIC_COPY
__attribute__((destructor)) void libraryUnloaded() {
    releaseShared();
}
#endif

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
