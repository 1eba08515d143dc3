// Lights of the engine.
#pragma once

#include "platform/rwl/matrix.h"

struct RwlLightRec {
    int32_t kind;
    rwl::Vec3 direction; // the way the light travels
    rwl::Vec3 position;
    float extra;
    float grey = 1.0f;
    float coneAngle = 0.785398f; // half the opening, radians
    float radius = 65536.0f;
    RwlWorld* world = nullptr;
};
