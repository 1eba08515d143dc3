// Minimum-distance factors by ray kind and object tag.
#include "renderer/core/UpdateFF.h"

#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"

// Scales a minimum hit distance by a factor from the renderer's table. updateFF finds the renderer
// through the globals, or through the primitive's class when they have none, and compares object
// tags. rayKindFactor then picks the table entry, and the caller's scale is multiplied by it.
Renderer* rendererOf(RenderGlobals* globals, const Prim* prim) {
    Renderer* renderer = globalsRenderer(globals);
    return renderer != nullptr ? renderer : prim->primClass->owner;
}

ZvStatus rayKindFactor(const Renderer* renderer, bool fromEye, bool sameTag, int32_t kind,
                       float* factor) {
    const float* scales = renderer->rayTraceScales;
    if (fromEye) {
        *factor = scales[INTER_REFLECT];
        return 0;
    }
    // Each group is ordered reflect, refract, shadow, so a shadow ray between equal tags reads
    // entry 3 + 2 = 5. With several kind bits set, reflection wins over refraction and refraction
    // over shadow.
    const int base = sameTag ? INTRA_REFLECT : INTER_REFLECT;
    if ((kind & RAY_REFLECTION) != 0) {
        *factor = scales[base];
    } else if ((kind & RAY_REFRACTION) != 0) {
        *factor = scales[base + 1];
    } else if ((kind & RAY_SHADOW) != 0) {
        *factor = scales[base + 2];
    } else {
        return UNKNOWN_RAY_TYPE;
    }
    return 0;
}

ZvStatus updateFF(RenderGlobals* globals, Prim* prim, const RayRecord* ray, float* scale,
                  int32_t kind) {
    const Renderer* renderer = rendererOf(globals, prim);
    const Prim* origin = ray->originPrim;
    float factor = 1.0f;
    const ZvStatus status =
        rayKindFactor(renderer, origin == nullptr,
                      origin != nullptr && origin->attribute == prim->attribute, kind, &factor);
    // An unknown ray kind leaves the caller's scale unchanged.
    if (status != 0) return status;
    *scale *= factor;
    return 0;
}
