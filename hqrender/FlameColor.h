// The private data of "flames" and its colour function.
#pragma once

#include <cstdint>

struct ProcNoise;

struct FlamesData {
    float width = 13.0f;
    float height = 11.0f;
    float turbulence = 0.6f;
    int32_t fade = 3;
    int32_t fractal = 4;
    float beta[3] = {1.0f, 2.25f, 0.033f};  // red, green, blue
    float gamma[3] = {1.0f, 0.75f, 0.033f}; // red, green, blue
    float alpha = 1.0f;
    int32_t seed = 314159;
    ProcNoise* noise = nullptr; // owned
};

// The flame colour at offset x from the flame's middle and height y in 0..1:
// per channel k = gamma - x^2 beta, and (1 - (y / k)^fade) max(k, 0) up to 1
// where k >= y, else 0 (0 also for k = 0); alpha from the largest k.
void flameColor(const FlamesData& flames, float x, float y, float out[4]);
