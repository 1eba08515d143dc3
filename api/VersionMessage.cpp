// The version-mismatch message box.
#include "api/VersionMessage.h"

#include "platform/win32/win32_user.h"

// Blocks the calling thread in an ownerless system-modal box until the user closes it.
void ShowVersionMismatch() {
    MessageBoxA(0, "QuiLo - 3D Graphics Library\n Not synchronized with caller.", "Q u i L o",
                MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
}
