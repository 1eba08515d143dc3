// Gradient noise: the lattice gradients, the trilinear blend of the eight
// corner contributions, and the turbulence sum.
#include "hqrender/ProcNoise.h"

#include <cmath>

#include "hqrender/NoisePermutation.h"
#include "hqrender/TextureMath.h"
#include "platform/win32/win32_crt.h"
#include "renderer/system/ZbMemory.h"

// Returns null when the allocation fails; otherwise the caller owns the result and releases it
// with freeProcNoise. Seed 0 does not reseed, so the gradients then continue from the generator's
// current state.
ProcNoise* newProcNoise(uint32_t seed) {
    auto* n = static_cast<ProcNoise*>(allocBytes(sizeof(ProcNoise)));
    if (n == nullptr) return nullptr;
    if (seed != 0) crt::srand(seed);
    const float kTwoPi = 6.28318530718f;
    for (auto& g : n->gradients) {
        // Each gradient takes two draws, height first and then angle; changing their order or
        // number would change every texture made from a given seed.
        const float r1 = static_cast<float>(crt::rand());
        const float r2 = static_cast<float>(crt::rand());
        // A uniform height z from 1 down to -1 with a uniform angle spreads the unit vectors
        // evenly over the sphere.
        const float z = 1.0f - 2.0f * r1 / 32767.0f;
        const float a = kTwoPi * r2 / 32767.0f;
        // Rounding could push 1 - z * z just below zero near the poles, and the square root would
        // then be NaN.
        const float ring = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
        g[0] = std::cos(a) * ring;
        g[1] = std::sin(a) * ring;
        g[2] = z;
    }
    return n;
}

void freeProcNoise(ProcNoise* noise) {
    freeBytes(noise);
}

namespace {

// One axis of a point: the lattice cell modulo 256 and the fraction within it.
struct Axis {
    int cell;
    float f;
};

// Floor and mask make negative coordinates continue the lattice: x = -0.25 gives cell 255 and
// fraction 0.75. The fmod comes before the conversion so that a huge x cannot overflow the int.
Axis splitAxis(float x) {
    const double whole = std::floor(static_cast<double>(x));
    const double wrapped = std::fmod(whole, 256.0); // exact, within (-256, 256)
    return {static_cast<int>(wrapped) & 255, static_cast<float>(static_cast<double>(x) - whole)};
}

// The nested lookups hash the three cell indices to one of 256 gradients, and the result is its
// dot product with the offset from that corner to the point.
float cornerContribution(const ProcNoise& n, int i, int j, int k, float fx, float fy, float fz) {
    const auto& p = kNoisePermutation;
    const float* g = n.gradients[p[(i + p[(j + p[k]) & 255]) & 255]];
    return g[0] * fx + g[1] * fy + g[2] * fz;
}

float lerp(float t, float a, float b) {
    return a + t * (b - a);
}

} // namespace

// The result is 0 at every lattice point, where the only corner with any weight has a zero offset.
// Non-finite input also gives 0, which keeps NaN out of the cell indices.
float noise(const ProcNoise& n, float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0.0f;
    const Axis ax = splitAxis(x), ay = splitAxis(y), az = splitAxis(z);
    const int i0 = ax.cell, j0 = ay.cell, k0 = az.cell;
    // The mask wraps cell 255 to 0, so the pattern repeats without a seam every 256 units.
    const int i1 = (i0 + 1) & 255, j1 = (j0 + 1) & 255, k1 = (k0 + 1) & 255;
    const float fx = ax.f, fy = ay.f, fz = az.f;
    const float sx = smoothStep(0.0f, 1.0f, fx);
    const float sy = smoothStep(0.0f, 1.0f, fy);
    const float sz = smoothStep(0.0f, 1.0f, fz);
    // Offsets from the far corners: a fraction of 0.25 is -0.75 from the next lattice point.
    const float gx = fx - 1.0f, gy = fy - 1.0f, gz = fz - 1.0f;
    const float a0 = lerp(sx, cornerContribution(n, i0, j0, k0, fx, fy, fz),
                          cornerContribution(n, i1, j0, k0, gx, fy, fz));
    const float b0 = lerp(sx, cornerContribution(n, i0, j1, k0, fx, gy, fz),
                          cornerContribution(n, i1, j1, k0, gx, gy, fz));
    const float a1 = lerp(sx, cornerContribution(n, i0, j0, k1, fx, fy, gz),
                          cornerContribution(n, i1, j0, k1, gx, fy, gz));
    const float b1 = lerp(sx, cornerContribution(n, i0, j1, k1, fx, gy, gz),
                          cornerContribution(n, i1, j1, k1, gx, gy, gz));
    return lerp(sz, lerp(sy, a0, b0), lerp(sy, a1, b1));
}

// Each octave samples at a higher scale and is divided by that scale, so finer detail adds less. A
// count below 1 gives 0, and a huge count ends once the scale overflows to infinity.
float turbulence(const ProcNoise& n, int32_t octaves, float x, float y, float z) {
    float sum = 0.0f;
    float scale = 1.0f;
    for (int32_t k = 0; k < octaves && std::isfinite(scale); ++k) {
        sum += std::fabs(noise(n, x * scale, y * scale, z * scale)) / scale;
        scale *= kOctaveLambda;
    }
    return sum;
}
