/*
 * Interpolates between the two axis-and-angle keys around a time. FindKeySegment picks the keys
 * and the blend u, both keys become unit quaternions, a spherical blend joins them, and the result
 * is turned back. Channels 0 to 2 hold the axis and channel 3 the angle in radians, in keys and
 * output alike.
 */
#include <cmath>

#include "core/FindKeySegment.h"
#include "core/Quaternion.h"
#include "core/RequireChannel.h"
#include "core/Vector3.h"
#include "core/VertInterpolation.h"
#include "core/cVertArray.h"

namespace {
// The unit axis of a key; an axis without length turns about x.
Vector3 KeyAxis(const float* const channel[3], int k) {
    Vector3 axis(channel[0][k], channel[1][k], channel[2][k]);
    const float length = axis.Length();
    if (!(length > 0.0f)) return Vector3(1.0f, 0.0f, 0.0f);
    return axis / length;
}
// The half angle makes a unit quaternion from a unit axis: a turn of pi about z gives (0, 0, 1,
// 0).
void ToQuaternion(const Vector3& axis, float angle, float q[4]) {
    const float s = std::sin(angle / 2.0f);
    q[0] = axis.x * s;
    q[1] = axis.y * s;
    q[2] = axis.z * s;
    q[3] = std::cos(angle / 2.0f);
}
} // namespace

// Rotation keys: axis and angle blended on the unit quaternion sphere.
void InterpolateRotation(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                         cVertArray* out) {
    const KeySegment s = FindKeySegment(keys, aux, t, span, start);
    const float* axis[3];
    for (int c = 0; c < 3; ++c)
        axis[c] = RequireChannel(keys, c, s.k + 2);
    const float* angle = RequireChannel(keys, 3, s.k + 2);
    float* result[4];
    for (int c = 0; c < 4; ++c)
        result[c] = RequireChannel(out, c, 1);

    const Vector3 a = KeyAxis(axis, s.k), b = KeyAxis(axis, s.k + 1);
    float qa[4], qb[4], q[4];
    ToQuaternion(a, angle[s.k], qa);
    ToQuaternion(b, angle[s.k + 1], qb);
    // q and -q are the same rotation; without a common hemisphere the blend could take the long
    // way round.
    AlignQuaternionHemisphere(qa, qb);
    QuaternionSlerp(qa, qb, s.u, q);

    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f) {
        for (float& e : q)
            e /= length;
    } else {
        // With w at 0, this stands for a half turn about x.
        q[0] = 1.0f;
        q[1] = q[2] = q[3] = 0.0f;
    }
    // Rounding can leave w a hair beyond 1, where acos has no value.
    const float w = q[3] > 1.0f ? 1.0f : (q[3] < -1.0f ? -1.0f : q[3]);
    const float turn = 2.0f * std::acos(w);
    const float sinHalf = std::sin(turn / 2.0f);
    Vector3 resultAxis;
    // Near a turn of 0 or 2 pi the vector part vanishes and the division would magnify rounding,
    // so the axis is blended from the two keys.
    if (std::fabs(sinHalf) > 1e-6f)
        resultAxis.Set(q[0] / sinHalf, q[1] / sinHalf, q[2] / sinHalf);
    else
        resultAxis = a * (1.0f - s.u) + b * s.u;
    result[0][0] = resultAxis.x;
    result[1][0] = resultAxis.y;
    result[2][0] = resultAxis.z;
    result[3][0] = turn;
}
