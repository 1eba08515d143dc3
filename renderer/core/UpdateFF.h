// The minimum-hit-distance factor of the ray-trace accelerators: the
// renderer's inter or intra scale for the ray's kind, chosen by whether the
// ray's origin primitive and the tested primitive carry the same object tag
// (their attribute words).
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Prim;
struct RayRecord;
struct Renderer;
struct RenderGlobals;

// Ray kind flags.
constexpr int32_t RAY_SHADOW = 0x4;
constexpr int32_t RAY_REFLECTION = 0x8;
constexpr int32_t RAY_REFRACTION = 0x10;

// Indices of Renderer::rayTraceScales.
constexpr int INTER_REFLECT = 0;
constexpr int INTER_REFRACT = 1;
constexpr int INTER_SHADOW = 2;
constexpr int INTRA_REFLECT = 3;
constexpr int INTRA_REFRACT = 4;
constexpr int INTRA_SHADOW = 5;

// The factor for a ray of the kind: the inter-reflect scale for a ray from
// the eye whatever its kind; else reflection, refraction or shadow, intra
// when sameTag. UNKNOWN_RAY_TYPE for any other kind of a ray with an origin.
ZvStatus rayKindFactor(const Renderer* renderer, bool fromEye, bool sameTag, int32_t kind,
                       float* factor);

// scale x= the factor for the ray and the tested primitive.
ZvStatus updateFF(RenderGlobals* globals, Prim* prim, const RayRecord* ray, float* scale,
                  int32_t kind);

// The renderer of the globals, else the class owner of the primitive.
Renderer* rendererOf(RenderGlobals* globals, const Prim* prim);
