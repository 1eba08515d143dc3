// Caster polygons and the descriptions of shadow volumes.
#include "renderer/scanline/ShadowCaps.h"

#include <cmath>

// Small stateless tests and sums over caller-supplied arrays; nothing is allocated and no result
// is kept between calls. The caster normal feeds both the light-facing choice and the eye-facing
// test, which also takes the centroid in a perspective view. Renumbering comes last, since it
// rewrites description indices in place.
ZvStatus casterPolygon(const float* v, int32_t count, int32_t stride, float* normal,
                       float* centroid) {
    if (v == nullptr || count < 3 || stride < 3) return DEGENERATE_GEOMETRY;
    double n[3] = {0, 0, 0};
    double c[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        const float* a = v + int64_t(i) * stride;
        const float* b = v + int64_t((i + 1) % count) * stride;
        n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
        for (int k = 0; k < 3; ++k)
            c[k] += a[k];
    }
    // Clearing tiny components before the length is taken makes a collinear polygon's rounding
    // residue fail as degenerate instead of being scaled up to a unit normal.
    for (double& x : n)
        if (std::fabs(x) <= 1.1e-19) x = 0.0;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0)) return DEGENERATE_GEOMETRY;
    for (int k = 0; k < 3; ++k) {
        normal[k] = float(n[k] / length);
        centroid[k] = float(c[k] / count);
    }
    return 0;
}

CasterFacing casterFacing(const float* l, const float* n, bool reversed, bool oneSided) {
    const float d = l[0] * n[0] + l[1] * n[1] + l[2] * n[2];
    // An edge-on caster, d = 0, fails both strict tests, so it is skipped or turned round like one
    // facing away.
    if (reversed ? d < 0.0f : d > 0.0f) return CasterFacing::AsIs;
    return oneSided ? CasterFacing::Skipped : CasterFacing::Reversed;
}

float shadowExtent(const float (*corners)[3]) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
        lo[k] = hi[k] = corners[0][k];
    for (int i = 1; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], corners[i][k]);
            hi[k] = std::fmax(hi[k], corners[i][k]);
        }
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k)
        d2 += (double(hi[k]) - lo[k]) * (double(hi[k]) - lo[k]);
    // 4.096e9 is 64000 squared; the negated test also turns a NaN into that minimum.
    if (!(d2 >= 4.096e9)) d2 = 4.096e9;
    return float(std::sqrt(d2));
}

bool facesAwayFromEye(const float* n, const float* c, bool perspective) {
    if (perspective) return n[0] * c[0] + n[1] * c[1] + n[2] * c[2] > 0.0f;
    return n[2] > 0.0f;
}

int32_t compactDescriptions(int32_t* indices, int32_t count, int32_t descCount, int32_t* map) {
    for (int32_t d = 0; d < descCount; ++d)
        map[d] = -1;
    // Indices {4, 1, 4} with descCount 5 give the map {-1, 0, -1, -1, 1}, become {1, 0, 1} and
    // answer 2. A bad index returns before any index is rewritten.
    for (int32_t i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= descCount) return -1;
        map[indices[i]] = 0;
    }
    int32_t kept = 0;
    for (int32_t d = 0; d < descCount; ++d)
        if (map[d] == 0) map[d] = kept++;
    for (int32_t i = 0; i < count; ++i)
        indices[i] = map[indices[i]];
    return kept;
}
