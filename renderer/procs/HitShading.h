// What the ray tracer's units share: the one-time ray preparation of a
// primitive, one-sample contexts from the renderer's state pool 0, and the
// shading of the surface at a hit.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct HitRecord;
struct Prim;
struct Proc;
struct RayRecord;
struct Renderer;
struct RenderGlobals;
struct ShdrContext;

// Prepares prim for rays once: its class's preparation with its transform
// pair (identities for camera-space primitives), then marked prepared.
ZvStatus prepareForRays(Renderer* renderer, Prim* prim);

// A one-sample context of pool 0 (null when none can be had) and its return.
ShdrContext* takeRayContext(Renderer* renderer);
void giveBackRayContext(ShdrContext* ctx);

// Fills sample 0 of ctx for the hit (ray, hit, the primitive's surface
// attributes, its instance's lights) and prepares the hit's procedure; the
// caller samples the lights.
ZvStatus fillHitSample(ShdrContext* ctx, Prim* prim, RayRecord* ray, HitRecord* hit);

// Whether the procedure can shade (not null, not in error, has shade); when
// not, both colours of the context's pair become (0, 0, 1, 1).
bool canShadeHit(ShdrContext* ctx, const Proc* proc);
// The procedure on sample 0: its kind-4 links and shade into the context's
// colour pair; its kind-6 links.
ZvStatus shadeHit(ShdrContext* ctx, Proc* proc);
ZvStatus shadeHitAfterLinks(ShdrContext* ctx, Proc* proc);

// A continuation of ray beyond its hit at distance t from hitPrim: level + 1
// (the shadow bit kept), the remaining distance reduced, the travelled
// distance grown when the renderer keeps it. False when a limited ray has no
// distance left.
bool continueRay(const RenderGlobals* globals, const RayRecord& ray, float t, Prim* hitPrim,
                 RayRecord* next);
