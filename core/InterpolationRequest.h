#pragma once

#include <cstdint>

// What a vertex array is asked to interpolate: the kernel type, the time, the
// span and start that normalise it, and the path spline's tension and bias.
struct InterpolationRequest {
    int32_t type = 0;
    float time = 0.0f;
    float span = 0.0f;
    float start = 0.0f;
    float tension = 0.0f;
    float bias = 0.0f;
};
static_assert(sizeof(InterpolationRequest) == 24, "InterpolationRequest is 24 bytes");
