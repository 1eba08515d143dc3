// The ray and hit records that every intersect operation exchanges. Both come
// from the library context's pools.
#pragma once

#include <cstdint>

struct Prim;

// One ray, filled by the ray code and read by the intersect operations.
struct RayRecord {
    float origin[3];
    float direction[3];
    int32_t depth;     // ray tree level; shadow rays also carry 0x80000000
    float maxDistance; // 0: unlimited; hits farther away are ignored
    Prim* originPrim;  // the primitive whose surface sent the ray; null from the eye
    int32_t rayId;     // from the library context's running ray counter
    float travelled;   // distance travelled so far, for ray footprints
    float weight;      // compared with the pruning threshold
};

// One hit of a ray with a primitive.
struct HitRecord {
    float point[3];  // hit point in camera space
    Prim* prim;      // the primitive hit
    float distance;  // ray parameter t of the hit
    void* container; // the container argument handed to intersect
    float weightB;   // barycentric weight of the second vertex of the hit triangle
    float weightA;   // barycentric weight of the third vertex
    int32_t element; // class-specific element index
    int32_t rayId;   // copied from the ray
};
