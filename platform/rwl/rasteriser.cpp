// The z-buffered triangle filler. Pixel centres lie at half-integer
// positions; a pixel is drawn when its centre lies inside the triangle (top
// and left edges inclusive), so triangles that share an edge never overlap.
// Attributes come from the triangle's plane equations, so every span starts
// exactly and then steps by a constant.
#include "platform/rwl/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rwl {
namespace {

struct Plane {
    float at0, dx, dy; // value at the top vertex and its steps
    float at(float x, float y, float x0, float y0) const {
        return at0 + dx * (x - x0) + dy * (y - y0);
    }
};

// One span's colour in 16.16 fixed point, clamped to 0-255 at both ends so the
// steps in between stay inside as well.
// Clamps to [low, high]; NaN becomes low, so every later conversion is defined.
inline float clampTo(float v, float low, float high) {
    return v > low ? (v < high ? v : high) : low;
}

// One span's colour in 16.16 fixed point, clamped to 0-255 at both ends so the
// steps in between stay inside as well.
struct ColourStep {
    int32_t v, d;
    void start(float first, float step, int32_t n) {
        const float last = clampTo(first + step * float(n - 1), 0.0f, 255.0f);
        first = clampTo(first, 0.0f, 255.0f);
        v = static_cast<int32_t>(first * 65536.0f);
        d = n > 1 ? static_cast<int32_t>((last - first) * 65536.0f / float(n - 1)) : 0;
    }
};

inline uint32_t texel(const Image& t, float u, float v) {
    const float fu = clampTo(u * float(t.width), -1e6f, 1e6f);
    const float fv = clampTo(v * float(t.height), -1e6f, 1e6f);
    int32_t iu = static_cast<int32_t>(fu), iv = static_cast<int32_t>(fv);
    if (fu < float(iu)) --iu;
    if (fv < float(iv)) --iv;
    iu %= t.width;
    iv %= t.height;
    if (iu < 0) iu += t.width;
    if (iv < 0) iv += t.height;
    return t.pixels[size_t(iv) * size_t(t.width) + size_t(iu)];
}

inline uint32_t modulate(uint32_t texel, int32_t r, int32_t g, int32_t b) {
    const uint32_t tr = (texel >> 16) & 255, tg = (texel >> 8) & 255, tb = texel & 255;
    const uint32_t mr = (tr * uint32_t(r >> 16) * 257 + 32768) >> 16;
    const uint32_t mg = (tg * uint32_t(g >> 16) * 257 + 32768) >> 16;
    const uint32_t mb = (tb * uint32_t(b >> 16) * 257 + 32768) >> 16;
    return mr << 16 | mg << 8 | mb;
}

template <TextureUse Use>
void fillSpans(const RasterTarget& target, const RasterVertex& p0, const RasterVertex& p1,
               const RasterVertex& p2, float area, const Image* texture) {
    const float inv = 1.0f / area;
    auto plane = [&](float a0, float a1, float a2) {
        const float d1 = a1 - a0, d2 = a2 - a0;
        return Plane{a0, (d1 * (p2.y - p0.y) - d2 * (p1.y - p0.y)) * inv,
                     (d2 * (p1.x - p0.x) - d1 * (p2.x - p0.x)) * inv};
    };
    const Plane z = plane(p0.invZ, p1.invZ, p2.invZ);
    const Plane r = plane(p0.r, p1.r, p2.r);
    const Plane g = plane(p0.g, p1.g, p2.g);
    const Plane b = plane(p0.b, p1.b, p2.b);
    Plane u{}, v{};
    if (Use != TextureUse::None) {
        u = plane(p0.uz, p1.uz, p2.uz);
        v = plane(p0.vz, p1.vz, p2.vz);
    }

    const float slopeLong = (p2.x - p0.x) / (p2.y - p0.y);
    const float slopeTop = p1.y > p0.y ? (p1.x - p0.x) / (p1.y - p0.y) : 0.0f;
    const float slopeBottom = p2.y > p1.y ? (p2.x - p1.x) / (p2.y - p1.y) : 0.0f;
    const bool longOnLeft = area > 0.0f;

    const float clipX0 = float(target.clip[0]), clipX1 = float(target.clip[2]);
    const float yFirst = std::max(std::ceil(p0.y - 0.5f), float(target.clip[1]));
    const float yLast = std::min(std::ceil(p2.y - 0.5f), float(target.clip[3]));
    for (int32_t y = int32_t(yFirst); float(y) < yLast; ++y) {
        const float yc = float(y) + 0.5f;
        const float xLong = p0.x + (yc - p0.y) * slopeLong;
        const float xShort =
            yc < p1.y ? p0.x + (yc - p0.y) * slopeTop : p1.x + (yc - p1.y) * slopeBottom;
        const float xl = longOnLeft ? xLong : xShort;
        const float xr = longOnLeft ? xShort : xLong;
        const float xFirst = std::max(std::ceil(xl - 0.5f), clipX0);
        const float xLast = std::min(std::ceil(xr - 0.5f), clipX1);
        if (!(xFirst < xLast)) continue;
        const int32_t x0 = int32_t(xFirst), n = int32_t(xLast) - x0;
        const float xc = xFirst + 0.5f;

        float iz = z.at(xc, yc, p0.x, p0.y);
        ColourStep cr, cg, cb;
        cr.start(r.at(xc, yc, p0.x, p0.y), r.dx, n);
        cg.start(g.at(xc, yc, p0.x, p0.y), g.dx, n);
        cb.start(b.at(xc, yc, p0.x, p0.y), b.dx, n);
        float uz = 0.0f, vz = 0.0f;
        if (Use != TextureUse::None) {
            uz = u.at(xc, yc, p0.x, p0.y);
            vz = v.at(xc, yc, p0.x, p0.y);
        }
        uint32_t* colour = target.colour0 + target.colourPitch * y + x0;
        float* depth = target.depth0 + target.depthPitch * y + x0;
        for (int32_t i = 0; i < n; ++i) {
            if (iz > depth[i]) {
                depth[i] = iz;
                if (Use == TextureUse::None) {
                    colour[i] = uint32_t(cr.v >> 16) << 16 | uint32_t(cg.v >> 16) << 8 |
                                uint32_t(cb.v >> 16);
                } else {
                    const float w = 1.0f / iz;
                    const uint32_t t = texel(*texture, uz * w, vz * w);
                    colour[i] = Use == TextureUse::Decal ? t : modulate(t, cr.v, cg.v, cb.v);
                }
            }
            iz += z.dx;
            cr.v += cr.d;
            cg.v += cg.d;
            cb.v += cb.d;
            if (Use != TextureUse::None) {
                uz += u.dx;
                vz += v.dx;
            }
        }
    }
}

} // namespace

void fillTriangle(const RasterTarget& target, const RasterVertex& a, const RasterVertex& b,
                  const RasterVertex& c, const Image* texture, TextureUse use) {
    const RasterVertex* v[3] = {&a, &b, &c};
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    // Degenerate, or coordinates too wild to draw (this also refuses NaN).
    if (!(std::fabs(area) > 1e-6f) || !(std::fabs(area) < 1e30f)) return;
    if (use == TextureUse::None || !texture || texture->width <= 0 || texture->height <= 0)
        fillSpans<TextureUse::None>(target, p0, p1, p2, area, nullptr);
    else if (use == TextureUse::Decal)
        fillSpans<TextureUse::Decal>(target, p0, p1, p2, area, texture);
    else
        fillSpans<TextureUse::Modulate>(target, p0, p1, p2, area, texture);
}

} // namespace rwl
