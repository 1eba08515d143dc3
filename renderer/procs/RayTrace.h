// What the shading procedures ask of the ray tracer: reflection, refraction
// and shadow rays through a hook record that the ray module fills at load.
// Until it does, every trace answers 0 with nothing traced (flags 0, the
// colours untouched, no hit), so surfaces shade as if no ray found anything.
// Tests may put hooks of their own in place for a while and reset them.
// The point and direction transforms that lights use live here too.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Prim;
struct RayRecord;
struct RenderGlobals;
struct ShdrContext;

// Trace result flags.
constexpr int32_t TRACE_NOTHING = 0;
constexpr int32_t TRACE_PRUNED = 1;
constexpr int32_t TRACE_HIT = 2;
constexpr int32_t TRACE_BACKGROUND = 4;
constexpr int32_t TRACE_TOO_DEEP = 8;
// Any of these means a colour pair came back.
constexpr int32_t TRACE_GAVE_COLOR = TRACE_PRUNED | TRACE_HIT | TRACE_BACKGROUND;

struct RayTraceHooks {
    // The reflection ray of sample i with weight k; outPair gets eight floats.
    ZvStatus (*traceReflection)(ShdrContext* ctx, int32_t* outFlags, float outPair[8], int32_t i,
                                float k);
    // The refraction ray of sample i with refractive index `index`.
    ZvStatus (*traceRefraction)(ShdrContext* ctx, float index, int32_t* outFlags, float outPair[8],
                                int32_t i, float k);
    // Dims an RGBA light colour in place along a shadow ray.
    ZvStatus (*traceShadow)(RenderGlobals* globals, Prim* prim, RayRecord* ray, Prim** outOccluder,
                            float color[4], int32_t* outHit);
};

// Replaces the hooks that are given (non-null); the others stay.
void setRayTraceHooks(const RayTraceHooks& hooks);
// The ray module's own hooks, given once at load: they become the current
// hooks and what resetRayTraceHooks goes back to.
void registerRayTracer(const RayTraceHooks& hooks);
// Puts back the ray module's hooks, or the "nothing traced" defaults where
// it registered none.
void resetRayTraceHooks();
const RayTraceHooks& rayTraceHooks();

// out = d - 2 (n . d) n when n . d < 0, else d (out may alias d).
void reflectDir(const float n[3], const float d[3], float out[3]);
// out = (p, 1) x m, divided by w when w is neither 0 nor 1.
void transformPoint(const float m[16], const float p[3], float out[3]);
// out = d x the upper 3 x 3 of m, normalised.
void transformDir(const float m[16], const float d[3], float out[3]);
