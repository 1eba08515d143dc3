// The library's resources as data: the close dialog, the viewer's command
// string and the guide's icon.
#include <vector>

#include "guide/guide_internal.h"

namespace korvor {
namespace {

// Describes the close dialog and icon as tables and registers them, with the viewer string, under
// the library's module. Registration must come before anything loads them: the library's
// constructor reads the viewer string straight afterwards to name its program entry. Item order
// matters here, because WS_GROUP on the first radio button opens a group that runs until the next
// item carrying WS_GROUP, so the two radio buttons exclude each other.
const QlowinDialogItem kExitItems[] = {
    {"STATIC", 1000, SS_ICON, 9, 9, 18, 20, "", kIconResource},
    {"STATIC", 24262, SS_LEFTNOWORDWRAP, 33, 16, 89, 10, "Close Orientar?", 0},
    {"BUTTON", IDC_GUIDE_SHOW_NEXT, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 33, 30, 124, 10,
     "&Show automatically on next startup", 0},
    {"BUTTON", IDC_GUIDE_HIDE_NEXT, BS_AUTORADIOBUTTON | WS_TABSTOP, 33, 42, 122, 10,
     "&Do not show on next startup", 0},
    {"STATIC", 24262, SS_LEFT | WS_GROUP, 42, 52, 114, 25,
     "(To view the Orientar again, choose Orientar from the Help menu.)", 0},
    {"BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 36, 85, 42, 14, "OK", 0},
    {"BUTTON", IDC_GUIDE_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, 86, 85, 43, 14, "Cancel", 0},
};

// The item count is computed from the array, so adding a control to kExitItems needs no second
// edit.
const QlowinDialogTemplate kExitDialog = {
    DS_MODALFRAME | DS_SETFONT | WS_CAPTION | WS_SYSMENU | WS_POPUP,
    0,
    0,
    0,
    166,
    105,
    "Orientar",
    "MS Sans Serif",
    8,
    static_cast<WORD>(sizeof kExitItems / sizeof kExitItems[0]),
    kExitItems,
};

// The icon: a 32 x 32 mask, one word per row (bit 31 leftmost), drawn in
// two colours.
const uint32_t kIconMask[32] = {
    0x00000000, 0x00000000, 0x000FF000, 0x007FFE00, 0x01FFFF80, 0x03F00FC0, 0x07C003E0, 0x0F8001F0,
    0x0F0000F0, 0x1E000078, 0x1E000078, 0x3C00003C, 0x3C00003C, 0x3C03C03C, 0x3C07E03C, 0x3C07E03C,
    0x3C07E03C, 0x3C03C03C, 0x3C00003C, 0x3C00003C, 0x1E000078, 0x1E000078, 0x0F0000F0, 0x0F8001F0,
    0x07C003E0, 0x03F00FC0, 0x01FFFF80, 0x007FFE00, 0x000FF000, 0x00000000, 0x00000000, 0x00000000,
};
constexpr uint32_t kIconInk = 0xFF204080;
constexpr uint32_t kIconPaper = 0x00000000;

} // namespace

void registerGuideResources(HMODULE module) {
    qlowinAddDialogResource(module, IDD_GUIDE_EXIT, &kExitDialog);
    qlowinAddStringResource(module, kViewerCommandString, "winhlp32");
    std::vector<uint32_t> pixels(32 * 32);
    // Column x takes bit 31 - x, so the leftmost pixel comes from the top bit. Row 2, 0x000FF000,
    // has bits 19 to 12 set and so inks columns 12 to 19.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels[static_cast<size_t>(y * 32 + x)] =
                (kIconMask[y] >> (31 - x)) & 1u ? kIconInk : kIconPaper;
    qlowinAddIconResource(module, kIconResource, 32, 32, pixels.data());
}

} // namespace korvor
