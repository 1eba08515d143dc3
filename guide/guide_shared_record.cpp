// The shared record: created by the host under "KORVORT<pid in hex>" and
// published in KORVORTDATAFILE; attached by the guide side only when it
// already exists.
#include <cstdio>
#include <cstring>

#include "guide/guide_internal.h"

namespace korvor {
namespace {

// Creates, joins and releases the memory block through which host and guide share handles and
// settings. The host names the block after its process and puts the name in its environment, which
// processes it starts afterwards inherit; the guide side reads the name there. Joining also
// installs the guide side's hooks and trap window, and is undone if the trap cannot be created.
constexpr DWORD kMaxGuideSideName = 64;

bool mapRecord(HANDLE mapping) {
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, GUIDE_SHARED_SIZE);
    if (!view) return false;
    // Stored only once the view exists: on failure the caller still owns the handle and closes it.
    guideProcess().mapping = mapping;
    guideProcess().view = static_cast<uint8_t*>(view);
    return true;
}

} // namespace

void releaseSharedRecord() {
    GuideProcess& p = guideProcess();
    if (p.view) UnmapViewOfFile(p.view);
    if (p.mapping) CloseHandle(p.mapping);
    p.view = nullptr;
    p.mapping = 0;
}

bool createSharedRecord() {
    releaseSharedRecord(); // a record of an earlier start in this process
    char name[32];
    // Process 4660 gets the name KORVORT1234.
    std::snprintf(name, sizeof name, "KORVORT%lx",
                  static_cast<unsigned long>(GetCurrentProcessId()));
    GuideProcess& p = guideProcess();
    p.mappingName = name;
    SetEnvironmentVariableA("KORVORTDATAFILE", name);
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              GUIDE_SHARED_SIZE, name);
    if (!mapping) return false;
    if (!mapRecord(mapping)) {
        CloseHandle(mapping);
        return false;
    }
    // If the name was still in use, the mapping comes back with its old content, so it is cleared.
    std::memset(p.view, 0, GUIDE_SHARED_SIZE);
    return true;
}

bool attachGuide(HWND guideWindow) {
    GuideProcess& p = guideProcess();
    if (p.view) return true;
    char name[kMaxGuideSideName + 1];
    const DWORD n = GetEnvironmentVariableA("KORVORTDATAFILE", name, sizeof name);
    // A value that does not fit returns the size it needs, which is above the limit as well.
    if (n == 0 || n > kMaxGuideSideName) return false;
    // Opened by creating it again: accepted only when the host made it.
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              GUIDE_SHARED_SIZE, name);
    if (!mapping) return false;
    if (GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS) || !mapRecord(mapping)) {
        CloseHandle(mapping);
        return false;
    }
    p.mappingName = name;
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(guideWindow, &pid);
    setSharedWord(GUIDE_SHARED_GUIDE_WINDOW, guideWindow);
    setSharedWord(GUIDE_SHARED_GUIDE_THREAD, tid);
    setSharedWord(GUIDE_SHARED_GUIDE_PROCESS, pid);
    p.keyboardHook = SetWindowsHookExA(WH_KEYBOARD, CatchHelpKBProc, p.instance, 0);
    setSharedWord(GUIDE_SHARED_KEYBOARD_HOOK, p.keyboardHook);
    p.guideCbtHook = SetWindowsHookExA(WH_CBT, guideCbtHook, p.instance, tid);
    setSharedWord(GUIDE_SHARED_GUIDE_CBT_HOOK, p.guideCbtHook);
    p.trapWindow = createTrapWindow();
    if (!p.trapWindow) {
        // The hooks go while the view is still mapped, because removing them also clears their
        // words in the record.
        removeOwnHooks();
        setSharedWord(GUIDE_SHARED_GUIDE_WINDOW, 0);
        releaseSharedRecord();
        return false;
    }
    setSharedWord(GUIDE_SHARED_GUIDE_TRAP, p.trapWindow);
    // Set last, when hooks and trap window are in place.
    setSharedWord(GUIDE_SHARED_CONNECTED, 1);
    return true;
}

} // namespace korvor
