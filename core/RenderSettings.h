#pragma once

#include <cstddef>
#include <cstdint>

class CArchive;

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

// Archive form: version 2, then the fields. Loading also reads the first
// layout (version 1, a 100-character name) and refuses any other version with
// the archive exception; the loaded name always ends inside its 300 bytes.
CArchive& operator<<(CArchive& ar, const RenderSettings& rs);
CArchive& operator>>(CArchive& ar, RenderSettings& rs);
