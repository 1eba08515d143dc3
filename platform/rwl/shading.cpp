// Lighting: ambient, Lambert diffuse and a Blinn highlight, per light grey level.
#include "platform/rwl/shading.h"

#include <algorithm>
#include <cmath>

namespace rwl {
namespace {
// Uses only the upper 3x3 of the row-vector matrix. Leaving out the translation in elements 12 to
// 14 turns a direction with the view without shifting it by the camera's place.
Vec3 rotate(const Mat4& t, Vec3 d) {
    const float* m = t.m;
    return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
            d.x * m[2] + d.y * m[6] + d.z * m[10]};
}
// Half a step up, so that the filler's truncation rounds to the nearest level.
float toByte(float c) {
    // Full intensity gives 255.5, which truncates to 255, and 0.5 gives 128.
    return std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f;
}
} // namespace

Shading::Shading(const std::vector<RwlLight*>& lights, const Mat4& view) {
    terms_.reserve(lights.size());
    for (const RwlLight* light : lights) {
        Term t{};
        t.kind = light->kind;
        t.grey = light->grey;
        // A light's direction is the way it travels, so it is flipped here for N.L; spotAxis flips
        // it back.
        t.toLight = normalized(rotate(view, light->direction)) * -1.0f;
        t.spotAxis = t.toLight * -1.0f;
        t.position = transformPoint(view, light->position);
        t.cosCone = std::cos(light->coneAngle);
        // A radius of zero or below becomes 0, which shade takes as no fall-off.
        t.radius = light->radius > 0.0f ? light->radius : 0.0f;
        if (t.kind == RWL_LIGHT_DIRECTIONAL && dot(t.toLight, t.toLight) == 0.0f)
            continue; // no direction, no light
        terms_.push_back(t);
    }
}

Vec3 Shading::shade(const RwlMaterialRec& material, Vec3 colour, Vec3 n, Vec3 p) const {
    float diffuse = 0.0f, specular = 0.0f;
    Vec3 toEye{0.0f, 0.0f, 0.0f};
    bool eyeKnown = false;
    for (const Term& t : terms_) {
        Vec3 l = t.toLight;
        float intensity = t.grey;
        if (t.kind != RWL_LIGHT_DIRECTIONAL) {
            const Vec3 d = t.position - p;
            const float distance = std::sqrt(dot(d, d));
            // A point exactly at the light has no direction to it, and the division below would be
            // by zero.
            if (!(distance > 0.0f)) continue;
            l = d * (1.0f / distance);
            if (t.radius > 0.0f) {
                if (distance >= t.radius) continue;
                // Linear fade: at distance 5 with radius 20 the light keeps 0.75 of its grey.
                intensity *= 1.0f - distance / t.radius;
            }
            // Cosines shrink as angles grow, so a smaller one lies outside the cone: with a half
            // angle of 60 degrees (0.5), a point 70 degrees off the axis (about 0.34) is skipped.
            if (t.kind == RWL_LIGHT_SPOT && -dot(l, t.spotAxis) < t.cosCone) continue;
        }
        const float nl = dot(n, l);
        if (nl <= 0.0f) continue;
        diffuse += intensity * nl;
        if (material.specular > 0.0f) {
            if (!eyeKnown) {
                // The eye is the origin of camera space. This is worked out at most once per call,
                // when a light first needs it.
                toEye = normalized(p * -1.0f);
                eyeKnown = true;
            }
            const float nh = dot(n, normalized(l + toEye));
            if (nh > 0.0f) {
                float s = nh * nh; // (N.H)^16 by squaring
                s *= s;
                s *= s;
                s *= s;
                specular += intensity * s;
            }
        }
    }
    // Ambient counts once, however many lights there are. The highlight is added without the
    // surface colour, so it stays grey.
    const float k = material.ambient + material.diffuse * diffuse;
    const float s = material.specular * specular;
    return {toByte(colour.x * k + s), toByte(colour.y * k + s), toByte(colour.z * k + s)};
}

} // namespace rwl
