// System metrics of the headless screen.
#include "platform/win32/win32_user.h"

namespace {
struct ScreenState {
    int width = 1024;
    int height = 768;
};
// Starts at 1024 by 768; qlowinSetScreenSize replaces both values, and the next GetSystemMetrics
// call sees them.
ScreenState g_screen;
} // namespace

extern "C" int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return g_screen.width;
    case SM_CYSCREEN:
        return g_screen.height;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_DBCSENABLED:
        return qlowinDoubleByte();
    // An index not listed answers 0, which a caller cannot tell from a metric whose value is 0.
    default:
        return 0;
    }
}

extern "C" void qlowinSetScreenSize(int width, int height) {
    g_screen.width = width;
    g_screen.height = height;
}
