#include "core/RenderSettings.h"

#include <cstring>

// Defaults
void RenderSettings::SetDefaults() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    fogNearDistance = 100.0f;
    fogNearPercentage = 0.0f;
    fogFarDistance = 32768.0f;
    fogFarPercentage = 1.0f;
    fogColor[0] = fogColor[1] = fogColor[2] = 0.7f;
    backgroundColor[3] = 1.0f;
}
