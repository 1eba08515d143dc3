// The current colour of a light: what shade hands out, set from the light's
// colour by prepare and resetColor and lowered by shadow attenuation.
#pragma once

#include <cmath>

#include "renderer/procs/LightList.h"

// How a fully opaque shadow colour darkens a light.
enum class OpaqueShadow {
    KeepAlpha, // red, green and blue 0, alpha kept
    AllZero,   // all four components 0
};

// Scales the current colour by one shadow colour crossed count times.
inline void attenuateColor(float current[4], const ShadowColorItem& item, OpaqueShadow opaque) {
    const float alpha = item.rgba[3];
    if (alpha == 1.0f) {
        current[0] = current[1] = current[2] = 0.0f;
        if (opaque == OpaqueShadow::AllZero) current[3] = 0.0f;
        return;
    }
    const int count = item.count < 0 ? -item.count : item.count;
    const float c = std::pow(1.0f - alpha, float(count));
    for (int i = 0; i < 3; ++i)
        current[i] *= item.rgba[i] * c;
}
