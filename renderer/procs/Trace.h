// The ray tracer of the shading procedures: rays through the scene's top
// primitive, the surface seen at the nearest hit shaded on a one-sample
// context from the renderer's state pool 0, the background where nothing is
// hit, and shadow rays that dim a light's colour through what they cross.
// The module fills the procedures' ray hooks (RayTrace.h) at load.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Prim;
struct RayRecord;
struct RenderGlobals;
struct ShdrContext;

// Ray kinds handed to the intersect operations.
constexpr int32_t TRACE_KIND_SHADOW = 5;
constexpr int32_t TRACE_KIND_REFLECTION = 9;
constexpr int32_t TRACE_KIND_REFRACTION = 17;

// The shadow bit of a ray's depth word.
constexpr int32_t RAY_DEPTH_SHADOW = static_cast<int32_t>(0x80000000u);

// A shadow walk gives up after this many hits: coincident surfaces would
// otherwise hand the ray back and forth without end.
constexpr int32_t SHADOW_WALK_MAX_HITS = 256;

// The colour pair seen along the ray from prim (the background without one);
// outFlags gets the TRACE_* result.
ZvStatus trace(RenderGlobals* globals, Prim* prim, RayRecord* ray, float outPair[8], int32_t kind,
               int32_t* outFlags);
// The reflection and refraction rays of sample i of a shading context with
// weight factor k.
ZvStatus traceReflection(ShdrContext* ctx, int32_t* outFlags, float outPair[8], int32_t i, float k);
ZvStatus traceRefraction(ShdrContext* ctx, float index, int32_t* outFlags, float outPair[8],
                         int32_t i, float k);
// The background procedure's colour along the ray.
ZvStatus traceBackground(RenderGlobals* globals, int32_t* outFlags, float outPair[8],
                         const RayRecord* ray);
// Dims the RGBA colour in place along a shadow ray from prim (the scene's top
// primitive, or a cached occluder). outHit = 1 when anything was hit;
// outOccluder (may be null) names the primitive that blocked all light.
ZvStatus traceShadow(RenderGlobals* globals, Prim* prim, RayRecord* ray, Prim** outOccluder,
                     float color[4], int32_t* outHit);

// The refracted direction of d at a surface of unit normal n (turned towards
// the incoming ray): straight on for index 1.0 or at most 0.00001; else
// eta = 1 / index entering the front, index leaving by the back, and total
// internal reflection where no refracted ray exists.
void refractDir(const float n[3], const float d[3], float index, bool back, float out[3]);
