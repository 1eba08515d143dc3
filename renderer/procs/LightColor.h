// The current colour of a light: what shade hands out, set from the light's
// colour by prepare and resetColor and lowered by shadow attenuation.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"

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

// The colour slots a light shares with the others: its private block holds
// the light's colour, its current colour and its query flags.
template <typename Block> ZvStatus lightResetColor(Proc* proc) {
    Block& b = block<Block>(proc);
    std::memcpy(b.current, b.color, sizeof b.current);
    return 0;
}

template <typename Block, OpaqueShadow opaque>
ZvStatus lightAttenuate(Proc* proc, const ShadowColorItem* item) {
    attenuateColor(block<Block>(proc).current, *item, opaque);
    return 0;
}

// The direction to a light at a point (the block's camera-space position)
// for each sample, kept in the block for the shading that follows.
template <typename Block>
ZvStatus pointLightDir(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    Block& b = block<Block>(proc);
    if (n > LIGHT_SAMPLES) n = LIGHT_SAMPLES;
    auto* dirs = static_cast<float*>(out);
    getLocLitDir(ctx, b.camPos, dirs, n);
    std::memcpy(b.dirs, dirs, sizeof(float) * 3 * size_t(n));
    return 0;
}

template <typename Block> ZvStatus lightQuery(Proc* proc, int16_t* flags) {
    *flags = block<Block>(proc).flags;
    return 0;
}
