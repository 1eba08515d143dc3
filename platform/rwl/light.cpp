// Lights: directional, point and spot, with one grey level.
#include "platform/rwl/light.h"

#include <memory>
#include <string>

#include "platform/rwl/test_support.h"
#include "platform/rwl/world.h"

extern "C" {

// Makes lights, stores their settings and takes them out of their world. The setters keep values
// as given, without range checks or normalizing, and answer 0 only for a null light. A light's
// world pointer decides whether detaching or destroying it must first go through rwl::removeLight.
RwlLight* rwlCreateLight(int32_t kind, float x, float y, float z, float w) {
    rwl::logCallArgs("rwlCreateLight", kind, x, y, z, w);
    if (kind < RWL_LIGHT_DIRECTIONAL || kind > RWL_LIGHT_SPOT || rwl::shouldFail("rwlCreateLight"))
        return nullptr;
    auto light = std::make_unique<RwlLightRec>();
    light->kind = kind;
    light->extra = w;
    light->direction = {0.0f, 0.0f, 1.0f};
    light->position = {0.0f, 0.0f, 0.0f};
    // The three numbers are a direction for a directional light and a position for the other
    // kinds. A spot light made with (1, 2, 3) stands there and faces along +z until
    // rwlLightSetDirection is called.
    if (kind == RWL_LIGHT_DIRECTIONAL)
        light->direction = {x, y, z};
    else
        light->position = {x, y, z};
    return light.release();
}

void rwlDestroyLight(RwlLight* light) {
    rwl::logCall("rwlDestroyLight()");
    if (!light) return;
    // The world has to let go of the light while the object still exists, so this comes before the
    // deletion.
    if (light->world) rwl::removeLight(light->world, light);
    std::unique_ptr<RwlLightRec> owned(light);
}

int rwlLightSetColor(RwlLight* light, float grey) {
    rwl::logCallArgs("rwlLightSetColor", grey);
    if (!light) return 0;
    light->grey = grey;
    return 1;
}

int rwlLightSetDirection(RwlLight* light, float x, float y, float z) {
    rwl::logCallArgs("rwlLightSetDirection", x, y, z);
    if (!light) return 0;
    light->direction = {x, y, z};
    return 1;
}

int rwlLightSetPosition(RwlLight* light, float x, float y, float z) {
    rwl::logCallArgs("rwlLightSetPosition", x, y, z);
    if (!light) return 0;
    light->position = {x, y, z};
    return 1;
}

int rwlLightSetConeAngle(RwlLight* light, float angle) {
    rwl::logCallArgs("rwlLightSetConeAngle", angle);
    if (!light) return 0;
    light->coneAngle = angle;
    return 1;
}

int rwlLightSetRadius(RwlLight* light, float radius) {
    rwl::logCallArgs("rwlLightSetRadius", radius);
    if (!light) return 0;
    light->radius = radius;
    return 1;
}

int rwlLightDetach(RwlLight* light) {
    rwl::logCall("rwlLightDetach()");
    if (!light) return 0;
    // A light without a world also answers 1. Detaching does not free the light, so the caller
    // still has to destroy it.
    if (light->world) rwl::removeLight(light->world, light);
    return 1;
}

} // extern "C"
