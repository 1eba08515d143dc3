// Making and freeing a texture's private data: counted memory holding the
// defaults, then whatever the parameter text changes, and for the
// noise-driven textures their gradients.
#pragma once

#include <cstdint>
#include <new>

#include "hqrender/ProcNoise.h"
#include "hqrender/TextureParams.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/system/ZvStatus.h"

// The private data of the solid textures that layer a colour ramp along
// turbulence ("strata", "solidFlames"): the ramp's height, how the
// turbulence is scaled and offset onto it, the octaves and the noise seed.
struct LayeredNoiseData {
    float height = 1.0f;
    float chaosScale = 1.0f;
    float chaosOffset = 0.0f;
    int32_t octaves = 5;
    int32_t seed = 314159;
    ProcNoise* noise = nullptr; // owned
};

// Data is a plain record whose default member values are the texture's
// defaults. On failure *out stays null and nothing is kept.
template <class Data, size_t N>
ZvStatus createTextureData(const char* text, void** out, const ParamKey (&keys)[N]) {
    *out = nullptr;
    void* memory = allocBytes(sizeof(Data));
    if (memory == nullptr) return NO_MEMORY;
    Data* data = new (memory) Data{};
    parseTextureParams(text, data, keys);
    *out = data;
    return 0;
}

// The same, with the gradients built from the parsed seed.
template <class Data, size_t N>
ZvStatus createNoiseTextureData(const char* text, void** out, const ParamKey (&keys)[N]) {
    const ZvStatus status = createTextureData<Data>(text, out, keys);
    if (status != 0) return status;
    Data* data = static_cast<Data*>(*out);
    data->noise = newProcNoise(static_cast<uint32_t>(data->seed));
    if (data->noise == nullptr) {
        freeBytes(data);
        *out = nullptr;
        return NO_MEMORY;
    }
    return 0;
}

template <class Data> void freeNoiseTextureData(void* privateData) {
    if (privateData == nullptr) return;
    freeProcNoise(static_cast<Data*>(privateData)->noise);
    freeBytes(privateData);
}

inline void freeTextureData(void* privateData) {
    freeBytes(privateData);
}
