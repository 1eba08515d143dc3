// Vector arithmetic in float.
#include "renderer/system/ZbVector.h"

void vecSub(const float* a, const float* b, float* result) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    result[0] = x;
    result[1] = y;
    result[2] = z;
}

void vecCross(const float* a, const float* b, float* result) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    // Stored only once all three are known: y and z still read a[0] and b[0], which an early store
    // would overwrite when result aliases an input.
    result[0] = x;
    result[1] = y;
    result[2] = z;
}
