// Vector arithmetic in float.
#include "renderer/system/ZbVector.h"

#include <cmath>

void vecSub(const float* a, const float* b, float* result) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    result[0] = x;
    result[1] = y;
    result[2] = z;
}

void vecScale(const float* v, float s, float* result) {
    result[0] = v[0] * s;
    result[1] = v[1] * s;
    result[2] = v[2] * s;
}

float vecDot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void vecCross(const float* a, const float* b, float* result) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    result[0] = x;
    result[1] = y;
    result[2] = z;
}

// Components that are exactly zero add nothing and are skipped.
float vecLength(const float* v) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (v[i] != 0.0f) sum += v[i] * v[i];
    }
    return sum == 0.0f ? 0.0f : std::sqrt(sum);
}

int vecNormalize(const float* v, float* result) {
    const float length = vecLength(v);
    if (length == 0.0f) {
        result[0] = result[1] = result[2] = 0.0f;
        return 1;
    }
    vecScale(v, 1.0f / length, result);
    return 0;
}
