// Tangent pairs from texture coordinates.
#include "renderer/core/ComputeTangents.h"

#include <cmath>

#include "renderer/core/VertexLayout.h"
#include "renderer/system/ZbVector.h"

namespace {

// (p * s - q * t) / d for two edge vectors.
void combine(const float* p, float s, const float* q, float t, float d, float* out) {
    for (int32_t i = 0; i < 3; ++i)
        out[i] = (s * p[i] - t * q[i]) / d;
}

// N x unit(t), made unit again.
void rotateIntoPlane(const float* n, const float* t, float* out) {
    float unit[3], crossed[3];
    vecNormalize(t, unit);
    vecCross(n, unit, crossed);
    vecNormalize(crossed, out);
}

} // namespace

void computeTangents(const float* a, float* b, const float* c, int32_t flags) {
    if (!(flags & VAR_TANGENTS)) return;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float* n = (flags & VAR_NORMAL) ? b + varIndex(flags, VAR_NORMAL) : zero;

    float dPa[3], dPc[3];
    vecSub(a, b, dPa);
    vecSub(c, b, dPc);
    float dua = 0.0f, dva = 0.0f, duc = 0.0f, dvc = 0.0f;
    if (flags & VAR_UV) {
        const int32_t uv = varIndex(flags, VAR_UV);
        dua = a[uv] - b[uv];
        dva = a[uv + 1] - b[uv + 1];
        duc = c[uv] - b[uv];
        dvc = c[uv + 1] - b[uv + 1];
    }

    float tu[3], tv[3];
    const float det = dva * duc - dvc * dua;
    if (det != 0.0f) {
        combine(dPc, dva, dPa, dvc, det, tu);
        combine(dPa, duc, dPc, dua, det, tv);
    } else {
        bool hasTu = true, hasTv = true;
        if (dua != 0.0f)
            vecScale(dPa, 1.0f / dua, tu);
        else if (duc != 0.0f)
            vecScale(dPc, 1.0f / duc, tu);
        else
            hasTu = false;
        if (dva != 0.0f)
            vecScale(dPa, 1.0f / dva, tv);
        else if (dvc != 0.0f)
            vecScale(dPc, 1.0f / dvc, tv);
        else
            hasTv = false;
        if (hasTu && !hasTv) {
            vecCross(n, tu, tv);
        } else if (hasTv && !hasTu) {
            vecCross(tv, n, tu);
        } else if (!hasTu && !hasTv) {
            // Any direction in the tangent plane will do: the y or x axis with
            // its part along N taken out. The axis is the one N leans on less,
            // compared by size, so that a normal along -x or -y still gives a
            // non-zero tangent (a signed comparison would pick the axis N
            // lies on and give a zero pair).
            if (std::fabs(n[0]) > std::fabs(n[1])) {
                tu[0] = -n[0] * n[1];
                tu[1] = 1.0f - n[1] * n[1];
                tu[2] = -n[1] * n[2];
            } else {
                tu[0] = 1.0f - n[0] * n[0];
                tu[1] = -n[0] * n[1];
                tu[2] = -n[0] * n[2];
            }
            vecCross(n, tu, tv);
        }
    }
    float* pair = b + varIndex(flags, VAR_TANGENTS);
    rotateIntoPlane(n, tu, pair);
    rotateIntoPlane(n, tv, pair + 3);
}
