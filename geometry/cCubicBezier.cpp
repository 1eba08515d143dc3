// Evaluation of a cubic Bezier segment: point, tangent, in-plane normal,
// chord length and flatness, all in single precision.
#include "geometry/cCubicBezier.h"

#include <cmath>

// Evaluates one cubic Bezier segment from its four control points, which SetPoints must fill
// before any other call. PointAt blends the points directly and ArcLength adds up chords between
// its results. Derivative blends the three differences between neighbouring points, and Normal2D
// turns that tangent in the xy plane. Evaluation changes no member, so calls may come in any
// order.
IMPLEMENT_DYNCREATE(cCubicBezier, CObject)

void cCubicBezier::SetPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                             const Vector3& p3) {
    m_p[0] = p0;
    m_p[1] = p1;
    m_p[2] = p2;
    m_p[3] = p3;
}

void cCubicBezier::PointAt(float t, Vector3& out) const {
    const float s = 1.0f - t;
    const float w0 = s * s * s;
    const float w1 = 3.0f * s * s * t;
    const float w2 = 3.0f * s * t * t;
    const float w3 = t * t * t;
    out.x = w0 * m_p[0].x + w1 * m_p[1].x + w2 * m_p[2].x + w3 * m_p[3].x;
    out.y = w0 * m_p[0].y + w1 * m_p[1].y + w2 * m_p[2].y + w3 * m_p[3].y;
    out.z = w0 * m_p[0].z + w1 * m_p[1].z + w2 * m_p[2].z + w3 * m_p[3].z;
}

namespace {
// 6 v, scaled to length 6 when v has a length.
Vector3 SixAlong(const Vector3& v) {
    // A zero v skips the division and comes back as the zero vector, so callers can still get no
    // direction.
    Vector3 d = v * 6.0f;
    const float length = v.Length();
    if (length > 0.0f) d = d / length;
    return d;
}
} // namespace

void cCubicBezier::Derivative(float t, Vector3& out) const {
    const float s = 1.0f - t;
    const Vector3 a = m_p[1] - m_p[0];
    const Vector3 b = m_p[2] - m_p[1];
    const Vector3 c = m_p[3] - m_p[2];
    const float wa = s * s;
    const float wb = 2.0f * t * s;
    const float wc = t * t;
    Vector3 d(3.0f * (wa * a.x + wb * b.x + wc * c.x), 3.0f * (wa * a.y + wb * b.y + wc * c.y),
              3.0f * (wa * a.z + wb * b.z + wc * c.z));
    // The test is on the squared length, so a tangent shorter than 0.001 counts as vanished. With
    // p0 equal to p1 at t = 0, a is zero and wb and wc are 0, so d is zero and the direction comes
    // from p2 - p0.
    if (d.LengthSquared() >= 1e-6f) {
        out = d;
        return;
    }
    // Degenerate at t: near an end the direction comes from the control
    // points two steps apart.
    if (t < 0.001f)
        out = SixAlong(m_p[2] - m_p[0]);
    else if (t > 0.999f)
        out = SixAlong(m_p[3] - m_p[1]);
    else
        out = d;
}

void cCubicBezier::Normal2D(float t, Vector3& out) const {
    Vector3 d;
    Derivative(t, d);
    if (d.x != 0.0f || d.y != 0.0f) {
        out.Set(-d.y, d.x, 0.0f);
        return;
    }
    // A tangent straight along z has no xy part to turn, so the x axis serves as a normal.
    if (d.z != 0.0f) {
        out.Set(1.0f, 0.0f, 0.0f);
        return;
    }
    // No tangent at t: look a little to the side.
    const float moved = t >= 2e-6f ? t - 2e-6f : t + 2e-6f;
    Derivative(moved, d);
    if (d.LengthSquared() > 0.0f) out.Set(-d.y, d.x, 0.0f);
}

float cCubicBezier::ArcLength(unsigned n) const {
    const float step = n == 0 ? 1.0f : 1.0f / static_cast<float>(n);
    Vector3 previous;
    PointAt(0.0f, previous);
    float sum = 0.0f;
    float t = 0.0f;
    for (unsigned k = 1; k <= n; ++k) {
        // Since t is accumulated, the last sample lies at 1 only up to rounding.
        t += step;
        Vector3 p;
        PointAt(t, p);
        sum += (p - previous).Length();
        previous = p;
    }
    return sum;
}

int cCubicBezier::IsFlat() const {
    const Vector3 a = m_p[3] - m_p[0];
    const Vector3 u = m_p[1] - m_p[0];
    const Vector3 v = m_p[2] - m_p[0];
    const float aa = a.LengthSquared();
    const float ua = u.Dot(a);
    const float va = v.Dot(a);
    // By Lagrange's identity, |u|²|a|² - (u·a)² is the squared cross product, that is, the squared
    // distance from the chord's line times |a|². A chord of length 1 thus allows a distance of
    // about 0.07, one of length 10 about 0.007.
    return (u.LengthSquared() * aa - 0.005f < ua * ua && v.LengthSquared() * aa - 0.005f < va * va)
               ? 1
               : 0;
}
