/*
 * Interpolates 4x4 matrix keys by parts, because blending the sixteen elements directly would not
 * keep a rotation rigid. Channels 0 to 15 of each key become a matrix, which is split into four
 * temporary key arrays; the rotation, path and linear kernels each fill a one-entry result, and
 * these are multiplied back together. The output is written after the last kernel call, so an
 * exception from a kernel leaves it unchanged.
 */
#include <memory>

#include "core/Matrix4.h"
#include "core/RequireChannel.h"
#include "core/VertInterpolation.h"
#include "core/cVertArray.h"

namespace {
constexpr int kTimeChannel = 29;
constexpr int kTimeMask = 0x800000;
constexpr int kPointMask = 2;    // x, y, z
constexpr int kRotationMask = 4; // x, y, z, w: axis and angle

// A temporary key array of n keys, with the key times of the matrix keys.
std::unique_ptr<cVertArray> KeyArray(int mask, int n, const float* times) {
    auto keys = std::make_unique<cVertArray>(times ? mask | kTimeMask : mask, n);
    if (times)
        for (int i = 0; i < n; ++i)
            keys->SetValue(kTimeChannel, i, times[i]);
    return keys;
}
void PutVector(cVertArray& keys, int i, const Vector3& v) {
    keys.SetValue(0, i, v.x);
    keys.SetValue(1, i, v.y);
    keys.SetValue(2, i, v.z);
}
Vector3 GetVector(const cVertArray& result) {
    return Vector3(result.GetValue(0, 0), result.GetValue(1, 0), result.GetValue(2, 0));
}
} // namespace

// Matrix keys: each key is split into translation, rotation, shear and
// scale, each part is interpolated as its own key array, and the parts are
// put together again as T x R x Sh x S.
void InterpolateMatrix(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                       float tension, float bias, cVertArray* out) {
    const int n = ChannelSize(keys, 0);
    if (n == 0) return;
    const float* in[16];
    float* result[16];
    for (int c = 0; c < 16; ++c) {
        in[c] = RequireChannel(keys, c, n);
        result[c] = RequireChannel(out, c, 1);
    }
    // A single key has no segment to search, so its elements are copied as they are.
    if (n == 1) {
        for (int c = 0; c < 16; ++c)
            result[c][0] = in[c][0];
        return;
    }

    // Key times are optional; without them the segment search in FindKeySegment needs a key map in
    // aux.
    const float* times =
        ChannelSize(keys, kTimeChannel) ? RequireChannel(keys, kTimeChannel, n) : nullptr;
    auto rotation = KeyArray(kRotationMask, n, times);
    auto scale = KeyArray(kPointMask, n, times);
    auto translation = KeyArray(kPointMask, n, times);
    auto shear = KeyArray(kPointMask, n, times);
    for (int i = 0; i < n; ++i) {
        Matrix4 m;
        for (int c = 0; c < 16; ++c)
            m.m[c] = in[c][i];
        TransformRecord parts;
        Vector3 shearPart;
        m.ToTransformAndShear(parts, shearPart);
        PutVector(*rotation, i, parts.axis);
        rotation->SetValue(3, i, parts.angle);
        PutVector(*scale, i, parts.scale);
        PutVector(*translation, i, parts.translation);
        PutVector(*shear, i, shearPart);
    }

    cVertArray rotationOut(kRotationMask, 1), scaleOut(kPointMask, 1),
        translationOut(kPointMask, 1), shearOut(kPointMask, 1);
    InterpolateRotation(t, span, start, rotation.get(), aux, &rotationOut);
    // The path kernel serves three keys or more; two keys are blended in a straight line, with the
    // same segment search as the rotation. Span and start reach only the rotation and linear
    // kernels.
    if (n >= 3) {
        InterpolatePath(t, translation.get(), aux, tension, bias, &translationOut);
        InterpolatePath(t, scale.get(), aux, tension, bias, &scaleOut);
        InterpolatePath(t, shear.get(), aux, tension, bias, &shearOut);
    } else {
        InterpolateLinear(t, span, start, translation.get(), aux, &translationOut);
        InterpolateLinear(t, span, start, scale.get(), aux, &scaleOut);
        InterpolateLinear(t, span, start, shear.get(), aux, &shearOut);
    }

    const Vector3 s = GetVector(scaleOut), sh = GetVector(shearOut), tr = GetVector(translationOut);
    // The product grows on the left, starting from S: Sh x S, then R x Sh x S, then T x R x Sh x
    // S. In another order the scale could, for example, act on the translation.
    Matrix4 matrix, step;
    matrix.SetScale(s.x, s.y, s.z);
    step.SetShear(sh.x, sh.y, sh.z);
    matrix.PreMultiply(step, matrix);
    step.SetRotation(GetVector(rotationOut), rotationOut.GetValue(3, 0));
    matrix.PreMultiply(step, matrix);
    step.SetTranslation(tr.x, tr.y, tr.z);
    matrix.PreMultiply(step, matrix);
    for (int c = 0; c < 16; ++c)
        result[c][0] = matrix.m[c];
}
