// The guide library's internal operations, shared between its source files.
// Defined in guide_exit.cpp, guide_hooks.cpp, guide_library.cpp, guide_resources.cpp,
// guide_shared_record.cpp, guide_size.cpp, guide_trap.cpp and screen_pixels_per_inch.cpp.
#pragma once

#include "guide/guide_process.h"

namespace korvor {

// The shared record
bool createSharedRecord();
void releaseSharedRecord();
bool attachGuide(HWND guideWindow);
void releaseShared();

// Resources of the library (registered when it loads)
constexpr UINT kViewerCommandString = 24256;
constexpr WORD kIconResource = 101;
void registerGuideResources(HMODULE module);

// Trap windows
constexpr const char* kTrapClass = "korvortWMActivateAppTrap";
LRESULT trapWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND createTrapWindow();
// Closes a trap window: destroyed at once when it is ours, else asked to close.
void closeWindow(HWND window);

// Hooks
LRESULT hostCbtHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT guideCbtHook(int code, WPARAM wParam, LPARAM lParam);
WORD unhookAll();
// Removes the hooks this process installed and forgets them in the record.
void removeOwnHooks();

// Placement
void placeGuideRect(RECT& rect, const RECT& reference, DWORD flags);
// The screen's logical pixels per inch.
void screenPixelsPerInch(int* dx, int* dy);

// The close dialog
DWORD runExitDialog(GuideExitInfo* info);
void writeBothSettings(bool suppress);

} // namespace korvor
