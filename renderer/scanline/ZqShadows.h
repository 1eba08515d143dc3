// The shadow volumes of one instance's casters under each light of its set
// that casts them: the caster polygons turned to the light (the volumes'
// caps), the caps on the camera's near plane where a volume reaches past it,
// and the side quads of the silhouette edges, all in camera space.
#pragma once

#include <cstdint>

#include "renderer/scanline/ShadowVolumeBuilder.h"
#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct Prim;
struct Renderer;

// The polygon primitives collected from one instance, one reference each.
// Invariant: prims[0 .. count) are held, room >= count.
struct CasterSet {
    Prim** prims;
    int32_t count;
    int32_t room;
};

// Adds a caster with a reference of the set's. NO_MEMORY.
ZvStatus addCaster(CasterSet* set, Prim* prim);
void releaseCasters(CasterSet* set);

// The three kinds of faces, in this order.
enum VolumeFaceKind { VOLUME_LIGHT_FACING = 0, VOLUME_NEAR_CAPS = 1, VOLUME_SIDES = 2 };
constexpr int32_t VOLUME_FACE_KINDS = 3;

// The faces of the instance's casters, the near plane at z = nearZ and the
// scene cube of half side h. FAILURE without an instance; 0 with nothing
// made without lights, surfaces or casters. A failing stage answers a
// TERMINATE status or NO_MEMORY as it is; others go to the error reporter
// with SHADOW_ERROR, whose answer is returned (0 with nothing made when it
// forgives).
ZvStatus ZqShadows(Renderer* renderer, InstMarker* instance, const CasterSet* casters, float nearZ,
                   float h, VolumeFaces out[VOLUME_FACE_KINDS]);
