#pragma once

#include <cstddef>
#include <cstdint>

// A scene's fog and background settings; 356 bytes as a property.
struct RenderSettings {
    static constexpr size_t kNameSize = 300;

    int32_t fogOn;
    float fogNearDistance;
    float fogNearPercentage;
    float fogFarDistance;
    float fogFarPercentage;
    float fogColor[3];
    int32_t unused;
    int32_t backgroundOn;
    float backgroundColor[4];
    char environmentName[kNameSize];

    RenderSettings() { SetDefaults(); }
    // Every byte zero, then the default fog and background values.
    void SetDefaults();
};
static_assert(sizeof(RenderSettings) == 356, "RenderSettings is 356 bytes");
static_assert(offsetof(RenderSettings, backgroundOn) == 36, "background flag at byte 36");
static_assert(offsetof(RenderSettings, environmentName) == 56, "name at byte 56");
