// What one process of the guide library keeps: its module, the mapping of
// the shared record, its role, and the hooks it installed itself.
#pragma once

#include <string>

#include "korvor20.h"
#include "platform/win32/qlowin.h"

namespace korvor {

constexpr WORD kOk = KORVORT_OK;
constexpr WORD kFailed = KORVORT_FAILED;

struct GuideProcess {
    HINSTANCE instance = 0;
    HANDLE mapping = 0;
    uint8_t* view = nullptr;
    bool hostSide = false;
    std::string mappingName;
    // Hooks and the trap window of this process (the record names both sides').
    HHOOK hostCbtHook = 0;
    HHOOK keyboardHook = 0;
    HHOOK guideCbtHook = 0;
    HWND trapWindow = 0;
};

GuideProcess& guideProcess();

// The shared record, word by word.
bool hasShared();
uint32_t sharedWord(int offset);
void setSharedWord(int offset, uint32_t value);
RECT sharedRect();
void setSharedRect(const RECT& rect);
bool sharedSilent();

// The registry root the host named (the current user's key when it named none).
HKEY sharedRegistryRoot();

} // namespace korvor
