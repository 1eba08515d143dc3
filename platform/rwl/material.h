// Materials of the engine.
#pragma once

#include <memory>

#include "platform/rwl/matrix.h"
#include "platform/rwl/raster.h"

// Plain records for a texture and a material, in which the material is the sole owner of its
// texture.
struct RwlTextureRec {
    rwl::Image image;
};

struct RwlMaterialRec {
    rwl::Vec3 color{1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    float ambient = 0.3f;
    float diffuse = 0.7f;
    float specular = 0.0f;
    int32_t surfaceFlags = 0;
    int32_t textureMode = 0;
    std::unique_ptr<RwlTextureRec> texture;
};
