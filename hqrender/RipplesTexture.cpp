// "ripples": a fractal sum of cubed noise that tilts the normal.
#include <cmath>
#include <cstddef>

#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

struct RipplesData {
    float ripple = 4.0f;
    float height = 2.0f;
    int32_t fractal = 2;
    int32_t direction = 0;
    // A seed of 0, which an unreadable value also gives, makes the pattern depend on the
    // generator's state at creation.
    int32_t seed = 1027;
    // Has no key, so the parser cannot touch it; createNoiseTextureData fills it after parsing.
    ProcNoise* noise = nullptr; // owned
};

const ParamKey kKeys[] = {
    {"ripple=", ParamKind::Float, 1, offsetof(RipplesData, ripple)},
    {"height=", ParamKind::Float, 1, offsetof(RipplesData, height)},
    {"fractal=", ParamKind::Int, 1, offsetof(RipplesData, fractal)},
    {"direction=", ParamKind::Int, 1, offsetof(RipplesData, direction)},
    {"seed=", ParamKind::Int, 1, offsetof(RipplesData, seed)},
};

} // namespace

ZvStatus ripplesCreate(const char* parameters, void** privateData) {
    return createNoiseTextureData<RipplesData>(parameters, privateData, kKeys);
}

ZvStatus ripplesEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const RipplesData*>(privateData);
    const float fu = fracAbs(sample->uv[0]);
    const float fv = fracAbs(sample->uv[1]);
    float s = 0.0f;
    float scale = 1.0f;
    // scale runs 1, 2.17, 4.7089 and so on; the finite test ends a huge octave count once it
    // overflows. With fractal at 0 or below, s stays 0 and the normal is merely renormalised.
    for (int32_t k = 0; k < d.fractal && std::isfinite(scale); ++k) {
        const float term =
            noise(*d.noise, scale * d.ripple * fu, scale * d.ripple * fv, 0.0f) / scale;
        // Cubing keeps the sign but flattens small values: 0.5 adds 0.125, while -0.1 adds only
        // -0.001.
        s += term * term * term;
        scale *= kOctaveLambda;
    }
    // In double, so a large height cannot overflow; height 2 and s 0.125 give 25.
    const double g = static_cast<double>(d.height) * s * 100.0;
    perturbNormal(*sample, d.direction != 0 ? 0.0 : g, d.direction != 0 ? g : 0.0);
    sample->flags = USER_NORMAL;
    return 0;
}

void ripplesFree(void* privateData) {
    freeNoiseTextureData<RipplesData>(privateData);
}
