// "dents": turbulence-driven dents that tilt the normal, and erode the
// surface (lower alpha) where they run deepest.
#include <cmath>
#include <cstddef>

#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

// The defaults hold for keys the parameter string leaves out. With them the normal tilts wherever
// the turbulence is not zero, and alpha drops only where it exceeds 1.
struct DentsData {
    float size = 5.0f;
    float magnitude = -1.0f;
    int32_t fractal = 3;
    float threshold = 0.0f;
    float erosion = 100.0f;
    // 0 tilts the normal along u; every other value tilts it along v.
    int32_t direction = 0;
    int32_t seed = 314159;
    ProcNoise* noise = nullptr; // owned
};

// The noise pointer has no key, because it is owned state and not a parameter.
const ParamKey kKeys[] = {
    {"size=", ParamKind::Float, 1, offsetof(DentsData, size)},
    {"magnitude=", ParamKind::Float, 1, offsetof(DentsData, magnitude)},
    {"fractal=", ParamKind::Int, 1, offsetof(DentsData, fractal)},
    {"threshold=", ParamKind::Float, 1, offsetof(DentsData, threshold)},
    {"erosion=", ParamKind::Float, 1, offsetof(DentsData, erosion)},
    {"direction=", ParamKind::Int, 1, offsetof(DentsData, direction)},
    {"seed=", ParamKind::Int, 1, offsetof(DentsData, seed)},
};

} // namespace

ZvStatus dentsCreate(const char* parameters, void** privateData) {
    return createNoiseTextureData<DentsData>(parameters, privateData, kKeys);
}

// The cube keeps shallow turbulence faint. With the default magnitude of -1, t = 0.5 gives g =
// -12.5: the normal is tilted by -12.5 along u, and alpha stays 1 because 12.5 is below the
// erosion of 100. A fractal count below 1 makes t zero, so nothing is tilted or eroded.
ZvStatus dentsEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const DentsData*>(privateData);
    const float fu = fracAbs(sample->uv[0]);
    const float fv = fracAbs(sample->uv[1]);
    const double t = turbulence(*d.noise, d.fractal, d.size * fu, d.size * fv, 0.0f);
    // In double: a large magnitude must not overflow to infinity.
    const double g = 100.0 * static_cast<double>(d.magnitude) * t * t * t;
    const double du = d.direction != 0 ? 0.0 : g;
    const double dv = d.direction != 0 ? g : 0.0;
    int32_t changed = 0;
    // The comparison is strict, so a g of 0 leaves the normal and its flag alone even at threshold
    // 0.
    if (std::fabs(static_cast<double>(d.threshold)) < std::fabs(g)) {
        perturbNormal(*sample, du, dv);
        changed |= USER_NORMAL;
    }
    const double erosion = std::fabs(static_cast<double>(d.erosion));
    float alpha = 1.0f;
    if (std::fabs(g) > erosion) {
        // The cap keeps the value within float range for the conversion below. Alpha falls from 1
        // to 0 while the depth goes from erosion to erosion + 0.1, a narrow but soft edge.
        const double e = std::fmin(std::fabs(g), 1e30);
        alpha = 1.0f - smoothStep(static_cast<float>(erosion), static_cast<float>(erosion) + 0.1f,
                                  static_cast<float>(e));
    }
    setAlphas(*sample, alpha);
    sample->flags = changed | USER_COLOR;
    return 0;
}

void dentsFree(void* privateData) {
    freeNoiseTextureData<DentsData>(privateData);
}
