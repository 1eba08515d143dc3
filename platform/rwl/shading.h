// Lighting of surface points in camera space.
#pragma once

#include <vector>

#include "platform/rwl/light.h"
#include "platform/rwl/material.h"

namespace rwl {

class Shading {
  public:
    // The world's lights, carried into camera space.
    Shading(const std::vector<RwlLight*>& lights, const Mat4& view);
    // Colour 0 to 255 of a point p with unit normal n, both in camera space.
    Vec3 shade(const RwlMaterialRec& material, Vec3 colour, Vec3 n, Vec3 p) const;

  private:
    struct Term {
        int32_t kind;
        Vec3 toLight;  // directional: unit vector towards the light
        Vec3 position; // point and spot
        Vec3 spotAxis; // unit vector the spot shines along
        float cosCone;
        float grey;
        float radius; // 0: no fall-off
    };
    std::vector<Term> terms_;
};

} // namespace rwl
