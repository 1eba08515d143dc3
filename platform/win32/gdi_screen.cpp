// The headless screen.
#include "platform/win32/gdi_screen.h"

#include "platform/win32/win32_user.h"

namespace qlowin {
namespace {
struct ScreenSurface {
    std::shared_ptr<Surface> surface;
};
ScreenSurface& screenSurface() {
    static ScreenSurface s;
    return s;
}
} // namespace

std::shared_ptr<Surface> headlessScreen() {
    ScreenSurface& s = screenSurface();
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Display DCs made before a size change keep the surface they had.
    if (!s.surface || s.surface->width != width || s.surface->height != height)
        s.surface = std::make_shared<Surface>(width > 0 ? width : 0, height > 0 ? height : 0);
    return s.surface;
}

} // namespace qlowin
