// korvortCreate: the host starts its guide.
#include <fcntl.h>
#include <unistd.h>

#include "guide/guide_internal.h"
#include "guide/guide_settings.h"

namespace korvor {
namespace {

// Starts the guide's viewer for a host window, or brings back a guide that is already connected.
// korvortCreate passes through its refusals first (missing help file, suppression by the user, a
// veto from the host) and only then changes anything lasting. After that the order is fixed:
// shared record, environment variables, hook, trap window and last the viewer. The handles are
// kept both in guideProcess() and in the shared record, and undoStart takes the setup back when a
// later step fails.
bool fileExists(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Undoes what an earlier start of this process set up on the host side.
void removeHostSetup() {
    // Each handle is set to 0 once released, so a repeated call does nothing. It serves both a
    // failed start and the clearing up before a new one.
    GuideProcess& p = guideProcess();
    if (p.hostCbtHook) {
        UnhookWindowsHookEx(p.hostCbtHook);
        p.hostCbtHook = 0;
    }
    if (p.trapWindow) {
        DestroyWindow(p.trapWindow);
        p.trapWindow = 0;
    }
}

void undoStart() {
    removeHostSetup();
    releaseSharedRecord();
    // A null value deletes the variable rather than setting it to an empty string.
    SetEnvironmentVariableA("KORVORTDATAFILE", nullptr);
}

void setFromInfo(const char* variable, const char* value) {
    // A null field leaves the variable as it is; passing it on would delete the variable.
    if (value) SetEnvironmentVariableA(variable, value);
}

bool startViewer(const char* helpFile) {
    char entry[64];
    if (LoadStringA(guideProcess().instance, kViewerCommandString, entry, sizeof entry) == 0)
        return false;
    // The argument list ends with a null pointer.
    const char* arguments[] = {helpFile, nullptr};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Windows ignores wShowWindow unless this flag is set, so both lines are needed to start the
    // viewer hidden.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!qlowinCreateProcess(entry, arguments, &startup, &info)) return false;
    // Closing the handles does not end the viewer; it only gives up this process's references to
    // it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

} // namespace
} // namespace korvor

using namespace korvor;

extern "C" WORD korvortCreate(const GuideCreateInfo* info) {
    GuideProcess& p = guideProcess();
    // Set before any check, so it holds even when the call fails.
    p.hostSide = true;
    if (!info || !IsWindow(info->hostWindow)) return kFailed;
    // A connected guide whose two windows still exist is only shown again: the call returns before
    // looking at the help file, flags or settings in info.
    if (hasShared() && sharedWord(GUIDE_SHARED_CONNECTED)) {
        const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
        const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
        if (IsWindow(host) && IsWindow(guide)) {
            korvortSize(host, -1, GUIDE_SIZE_KEEP_SIZE | GUIDE_SIZE_SHOW, 0, 0);
            ShowWindow(guide, SW_SHOWNORMAL);
            return kOk;
        }
        // The guide went away without closing: forget it and start anew.
        unhookAll();
    }
    if (!info->helpFile || !fileExists(info->helpFile)) return kFailed;
    const bool silent = (info->flags & GUIDE_CREATE_SILENT) != 0;
    // The registry flag wins: with both flags set the INI file is not consulted, and with neither
    // nothing is suppressed.
    const bool suppressed = (info->flags & GUIDE_CREATE_USE_REGISTRY)
                                ? registrySuppresses(info->registryRoot, info->registrySubkey)
                                : (info->flags & GUIDE_CREATE_USE_INI) &&
                                      iniSuppresses(info->iniFile, info->iniSection);
    if (suppressed) {
        // The host hears that the guide is closed although it never opened. The message is posted,
        // so this call does not wait for its handling.
        if (!silent)
            PostMessageA(info->hostWindow, WM_GUIDE_CLOSED, 0,
                         static_cast<LPARAM>(info->userValue));
        return KORVORT_SUPPRESSED;
    }
    if (!silent) {
        LRESULT reply = 0;
        // A nonzero reply is the host's veto. That counts as kOk, so the return value alone does
        // not tell the caller that a viewer was started.
        korvortNotify(info->hostWindow, WM_GUIDE_STARTING, 0, static_cast<LPARAM>(info->userValue),
                      &reply);
        if (reply) return kOk;
    }
    // A start that never connected leaves no second hook or trap behind.
    removeHostSetup();
    // The record must exist before the words below are written to it.
    if (!createSharedRecord()) return KORVORT_NO_SHARED_MEMORY;
    setSharedWord(GUIDE_SHARED_HOST_WINDOW, info->hostWindow);
    setSharedWord(GUIDE_SHARED_POSITION, 0xFFFFFFFFu);
    setSharedWord(GUIDE_SHARED_USER_VALUE, info->userValue);
    setSharedWord(GUIDE_SHARED_HOST_THREAD, GetCurrentThreadId());
    setSharedWord(GUIDE_SHARED_HOST_PROCESS, GetCurrentProcessId());
    setSharedWord(GUIDE_SHARED_VISIBLE, 0);
    setSharedWord(GUIDE_SHARED_CREATE_FLAGS, info->flags);
    setSharedWord(GUIDE_SHARED_REGISTRY_ROOT, info->registryRoot);
    setFromInfo("KORVORTINIFILE", info->iniFile);
    setFromInfo("KORVORTINIFILESECTION", info->iniSection);
    setFromInfo("KORVORTREGDBSUBKEY", info->registrySubkey);

    // The host's hook and trap window come before the viewer, so that a
    // failure of either never leaves a viewer running without them.
    p.hostCbtHook = SetWindowsHookExA(WH_CBT, hostCbtHook, p.instance,
                                      GetWindowThreadProcessId(info->hostWindow, nullptr));
    // The hook covers only the thread that owns the host window, which need not be the thread
    // making this call.
    setSharedWord(GUIDE_SHARED_HOST_CBT_HOOK, p.hostCbtHook);
    p.trapWindow = createTrapWindow();
    if (!p.trapWindow) {
        undoStart();
        return kFailed;
    }
    setSharedWord(GUIDE_SHARED_HOST_TRAP, p.trapWindow);
    // The viewer comes last, when the record already holds the host's window, hook and trap
    // handles.
    if (!startViewer(info->helpFile)) {
        undoStart();
        return kFailed;
    }
    return kOk;
}
