// The bicubic surface over a caller's 4 x 4 grid: point, derivatives and
// normal with the cubic and quadratic Bernstein weights.
#include "geometry/PatchSurface.h"

#include "scene/cShaper.h"

namespace {

// The quadratic Bernstein weight of index i at t.
float Quadratic(int i, float t) {
    const float s = 1.0f - t;
    switch (i) {
    case 0:
        return s * s;
    case 1:
        return 2.0f * t * s;
    case 2:
        return t * t;
    default:
        return 0.0f;
    }
}

// The sums run on plain floats in the order a Vector3 sum would take, so
// they give the same values without a call per operation.
struct Sum {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    void Add(const Vector3& p, float w) {
        x += p.x * w;
        y += p.y * w;
        z += p.z * w;
    }
    void AddDifference(const Vector3& to, const Vector3& from, float w) {
        x += (to.x - from.x) * w;
        y += (to.y - from.y) * w;
        z += (to.z - from.z) * w;
    }
    void Add(const Sum& s, float w) {
        x += s.x * w;
        y += s.y * w;
        z += s.z * w;
    }
    Vector3 Times(float f) const { return Vector3(x * f, y * f, z * f); }
};

void Cubic(float t, float (&b)[4]) {
    for (int i = 0; i < 4; ++i)
        b[i] = BernsteinWeight(i, t);
}

void Quadratics(float t, float (&b)[3]) {
    for (int i = 0; i < 3; ++i)
        b[i] = Quadratic(i, t);
}

} // namespace

Vector3 PatchSurfacePoint(const PatchGrid& p, float u, float v) {
    float bu[4], bv[4];
    Cubic(u, bu);
    Cubic(v, bv);
    Sum sum;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sum.Add(p[4 * r + c], bu[c] * bv[r]);
    return sum.Times(1.0f);
}

namespace {

// 3 x sum over the lines across of B(across) x sum over the steps along of
// C(along) (next point - point); a line starts at across x acrossStride and
// its points are alongStride apart.
Vector3 Derivative(const PatchGrid& p, float along, float across, int alongStride,
                   int acrossStride) {
    float c[3], b[4];
    Quadratics(along, c);
    Cubic(across, b);
    Sum out;
    for (int line = 0; line < 4; ++line) {
        Sum steps;
        for (int k = 0; k < 3; ++k) {
            const int at = line * acrossStride + k * alongStride;
            steps.AddDifference(p[at + alongStride], p[at], c[k]);
        }
        out.Add(steps, b[line]);
    }
    return out.Times(3.0f);
}

} // namespace

Vector3 PatchSurfaceDerivativeU(const PatchGrid& p, float u, float v) {
    return Derivative(p, u, v, 1, 4);
}

Vector3 PatchSurfaceDerivativeV(const PatchGrid& p, float u, float v) {
    return Derivative(p, v, u, 4, 1);
}

Vector3 PatchSurfaceNormal(const PatchGrid& p, float u, float v) {
    const Vector3 du = PatchSurfaceDerivativeU(p, u, v);
    const Vector3 dv = PatchSurfaceDerivativeV(p, u, v);
    Vector3 out;
    dv.Cross(du, out);
    if (out.LengthSquared() == 0.0f) {
        out.Set(0.0f, 0.0f, 1.0f);
        return out;
    }
    out.Normalize();
    return out;
}
