// The headless screen that display DCs draw into. Internal to the layer.
#pragma once

#include "platform/win32/gdi_objects.h"

namespace qlowin {

// The screen's surface at the size of the system metrics; a new, black
// surface when that size changed since the last call.
std::shared_ptr<Surface> headlessScreen();

} // namespace qlowin
