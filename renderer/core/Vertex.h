// Point and normal transforms by 4 x 4 row-vector matrices. Both run for
// every vertex of every primitive a frame prepares, so they are inline.
#pragma once

// Brings a normal of squared length len2 (> 0) back to unit length.
void rescaleNormal(float* normal, float len2);

// p x M with the homogeneous divide when w is neither 0 nor 1; the output may
// be the input. Answers the transformed z. The w column is only summed where
// it holds something, so an affine matrix never divides.
inline float xformPoint(const float* m, const float* p, float* out) {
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

// n x the upper 3 x 3 of M, brought back to unit length when its squared
// length strays outside [0.99999, 1.00001]; a zero result stays zero. The
// output may be the input. Nearly unit results are kept as computed so that
// repeated transforms do not drift.
inline void xformNormal(const float* m, const float* n, float* out) {
    const float x = n[0], y = n[1], z = n[2];
    out[0] = x * m[0] + y * m[4] + z * m[8];
    out[1] = x * m[1] + y * m[5] + z * m[9];
    out[2] = x * m[2] + y * m[6] + z * m[10];
    const float len2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if ((len2 < 0.99999f || len2 > 1.00001f) && len2 > 0.0f) rescaleNormal(out, len2);
}

// The two transforms under the identity matrix: the same sums in the same
// order with the products by 1 left out, which change no value, so the
// results are those of the general forms with an identity matrix (an affine
// matrix never divides).
inline void xformPointIdentity(const float* p, float* out) {
    const float x = p[0], y = p[1], z = p[2];
    out[0] = x + y * 0.0f + z * 0.0f + 0.0f;
    out[1] = x * 0.0f + y + z * 0.0f + 0.0f;
    out[2] = x * 0.0f + y * 0.0f + z + 0.0f;
}

inline void xformNormalIdentity(const float* n, float* out) {
    const float x = n[0], y = n[1], z = n[2];
    out[0] = x + y * 0.0f + z * 0.0f;
    out[1] = x * 0.0f + y + z * 0.0f;
    out[2] = x * 0.0f + y * 0.0f + z;
    const float len2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if ((len2 < 0.99999f || len2 > 1.00001f) && len2 > 0.0f) rescaleNormal(out, len2);
}
