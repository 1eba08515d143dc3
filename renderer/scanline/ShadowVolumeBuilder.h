// The polygons of one kind of shadow-volume face (light-facing caps,
// near-plane caps or sides) as they are built, and their finishing into a
// PolyList of camera-space positions with its own description list.
//
// Invariant: polygons[0 .. polygonCount) are in use, each naming
// vertexCount vertices from `first` on in vertices[0 .. vertexCount), six
// floats each (position, then the polygon's unit normal); a polygon's
// description indexes the shadow description list it was built with.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct PolyList;
struct ProcList;
struct ShadowDescList;

struct VolumePolygon {
    int32_t vertexCount;
    int32_t description;
    int32_t first;
    int32_t flags;
};

struct VolumeBuilder {
    VolumePolygon* polygons; // room for 256 at first, grown by 256
    int32_t polygonCount;
    int32_t polygonRoom;
    float* vertices; // 6 floats each; room for 1024 at first, grown by 1024
    int32_t vertexCount;
    int32_t vertexRoom;
};

// Adds a polygon of count positions (3 floats each), taken backwards when
// reversed, with its normal. NO_MEMORY.
ZvStatus addVolumePolygon(VolumeBuilder* builder, const float* positions, int32_t count,
                          const float* normal, int32_t description, int32_t flags,
                          bool reversed = false);

void freeVolumeBuilder(VolumeBuilder* builder);

// What a finished builder becomes: its polygons, the descriptions they use
// and the box around them (minimum x y z, maximum x y z).
struct VolumeFaces {
    PolyList* polygons;     // one reference, or null
    ProcList* descriptions; // one reference, or null
    float box[6];
};

// Finishes the builder: a polygon whose normal points away from the eye (N
// . c > 0 for a perspective view, c its centroid; N.z > 0 otherwise) takes
// the backface description after its own; the descriptions in use are
// copied, in their order, into a new list and the polygons renumbered.
// Nothing is made for an empty builder. NO_MEMORY, or INVALID_ARGUMENT for
// a description outside the list.
ZvStatus ZqShdDirPL(const VolumeBuilder* builder, const ShadowDescList* descriptions,
                    bool perspective, VolumeFaces* out);

// Gives back the references of the faces.
void releaseVolumeFaces(VolumeFaces* faces);
