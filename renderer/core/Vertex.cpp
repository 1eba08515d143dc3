// Point and normal transforms.
#include "renderer/core/Vertex.h"

#include <cmath>

// The w column is only summed where it holds something, so an affine matrix
// never divides.
float xformPoint(const float* m, const float* p, float* out) {
    const float x = p[0], y = p[1], z = p[2];
    float rx = x * m[0] + y * m[4] + z * m[8] + m[12];
    float ry = x * m[1] + y * m[5] + z * m[9] + m[13];
    float rz = x * m[2] + y * m[6] + z * m[10] + m[14];
    float w = m[15];
    if (m[3] != 0.0f) w += x * m[3];
    if (m[7] != 0.0f) w += y * m[7];
    if (m[11] != 0.0f) w += z * m[11];
    if (w != 0.0f && w != 1.0f) {
        rx /= w;
        ry /= w;
        rz /= w;
    }
    out[0] = rx;
    out[1] = ry;
    out[2] = rz;
    return rz;
}

// Nearly unit results are kept as computed so that repeated transforms do not
// drift; a zero normal has no direction to keep and stays zero.
void xformNormal(const float* m, const float* n, float* out) {
    const float x = n[0], y = n[1], z = n[2];
    float rx = x * m[0] + y * m[4] + z * m[8];
    float ry = x * m[1] + y * m[5] + z * m[9];
    float rz = x * m[2] + y * m[6] + z * m[10];
    const float len2 = rx * rx + ry * ry + rz * rz;
    if ((len2 < 0.99999f || len2 > 1.00001f) && len2 > 0.0f) {
        const float s = 1.0f / std::sqrt(len2);
        rx *= s;
        ry *= s;
        rz *= s;
    }
    out[0] = rx;
    out[1] = ry;
    out[2] = rz;
}
