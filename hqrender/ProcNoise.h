// Gradient noise over a 256-cell lattice with a fractal sum of octaves. The
// gradients are made once from a seed; evaluation only reads them.
#pragma once

#include <cstdint>

// The octave factor of the fractal sums.
inline constexpr float kOctaveLambda = 2.17f;

struct ProcNoise {
    float gradients[256][3]; // unit vectors
};

// A counted ProcNoise built from the seed, or null when memory runs out. A
// seed other than 0 first reseeds the process-wide 15-bit generator; 0 draws
// on from its current state.
ProcNoise* newProcNoise(uint32_t seed);
void freeProcNoise(ProcNoise* noise);

// Noise at a point: 0 on every lattice point and for non-finite coordinates;
// lattice cells wrap modulo 256 in each axis.
float noise(const ProcNoise& noise, float x, float y, float z);

// The sum over octaves k = 0 .. octaves - 1 of |noise(p lambda^k)| / lambda^k;
// 0 for fewer than one octave, and no further terms once lambda^k overflows.
float turbulence(const ProcNoise& noise, int32_t octaves, float x, float y, float z);
