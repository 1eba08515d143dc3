#pragma once

// Quaternions as four floats x, y, z, w, for the rotation keys.

// Turns q1 to the hemisphere of q0 (q1 = -q1 when q0 - q1 is the longer of
// q0 + q1 and q0 - q1), so that the blend takes the short way.
void AlignQuaternionHemisphere(const float q0[4], float q1[4]);
// Spherical blend of q0 and q1 at u; a linear blend when they almost agree.
// out may be neither input.
void QuaternionSlerp(const float q0[4], const float q1[4], float u, float out[4]);
