// The screen's logical pixels per inch, from the display's device
// capabilities.
#include "guide/guide_internal.h"

namespace korvor {

void screenPixelsPerInch(int* dx, int* dy) {
    const HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    *dx = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    *dy = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) DeleteDC(screen);
}

} // namespace korvor
