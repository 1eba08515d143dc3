// Device capabilities.
#include "platform/win32/gdi_objects.h"
#include "platform/win32/win32_user.h"

namespace {
struct LogPixels {
    // Kept above zero by qlowinSetLogPixels, since millimetres() divides by it.
    int dotsPerInch = 96;
};
LogPixels& logPixels() {
    static LogPixels l;
    return l;
}

int millimetres(int pixels) {
    // An inch is 254 tenths of a millimetre, and adding half the divisor rounds to nearest. 1920
    // pixels at 96 dots per inch give (487680 + 480) / 960 = 508. The LL constants keep the
    // products out of int range trouble.
    return int((pixels * 254LL + logPixels().dotsPerInch * 5LL) / (logPixels().dotsPerInch * 10LL));
}
} // namespace

using namespace qlowin;

extern "C" void qlowinSetLogPixels(int dotsPerInch) {
    logPixels().dotsPerInch = dotsPerInch > 0 ? dotsPerInch : 96;
}

// A display DC answers the size of its screen surface; memory DCs, being
// compatible with the display, answer the screen's size too.
extern "C" int GetDeviceCaps(HDC handle, int index) {
    auto dc = lookupDC(handle);
    if (!dc) return 0;
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Only a display DC with a screen attached replaces the system metrics, so its pixel and
    // millimetre answers both follow that surface.
    if (dc->display && dc->screen) {
        width = dc->screen->width;
        height = dc->screen->height;
    }
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        return millimetres(width);
    case VERTSIZE:
        return millimetres(height);
    case HORZRES:
        return width;
    case VERTRES:
        return height;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // By the platform's convention, -1 stands for a device with more than 8 bits per pixel.
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return logPixels().dotsPerInch;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}
