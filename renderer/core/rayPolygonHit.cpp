// The polygon ray test.
#include "renderer/core/rayPolygonHit.h"

#include <cmath>

#include "renderer/core/LibContext.h"
#include "renderer/core/RayRecord.h"

namespace {

// Intersects a ray with a planar polygon in two stages: the plane equation gives a distance t,
// which the range limits may reject, then the hit point is dropped onto two axes and tried against
// the fan triangles in order. The first triangle that contains the point supplies the weights and
// element of the new hit record.
constexpr float kParallel = 0.00025f;
constexpr float kNearFactor = 0.00025f;
constexpr float kDegenerate = 1e-10f;

} // namespace

ZvStatus rayPolygonHit(Prim* prim, void* argument, int32_t vertexCount,
                       const float* const* vertices, const PolyPlane* plane, LibContext* context,
                       const RayRecord* ray, float minimumScale, float farLimit, HitRecord** hit,
                       int32_t* found) {
    *found = 0;
    *hit = nullptr;
    const float* n = plane->normal;
    const float denom =
        n[0] * ray->direction[0] + n[1] * ray->direction[1] + n[2] * ray->direction[2];
    if (std::fabs(denom) < kParallel) return 0;
    // Solves N . (O + t D) = d. With N = (0,0,1), d = 5, origin z 1 and direction z 2, t = (5 - 1)
    // / 2 = 2, so t counts direction lengths.
    const float t =
        (plane->offset - (n[0] * ray->origin[0] + n[1] * ray->origin[1] + n[2] * ray->origin[2])) /
        denom;
    if (farLimit != 0.0f && t >= farLimit) return 0;
    if (t < minimumScale * kNearFactor) return 0;
    if (ray->maxDistance != 0.0f && t > ray->maxDistance) return 0;

    float point[3];
    for (int i = 0; i < 3; ++i)
        point[i] = ray->origin[i] + t * ray->direction[i];
    const int a = plane->axisA;
    const int b = plane->axisB;
    const float* v0 = vertices[0];
    const float pa = point[a] - v0[a];
    const float pb = point[b] - v0[b];
    for (int32_t k = 2; k < vertexCount; ++k) {
        const float e1a = vertices[k - 1][a] - v0[a];
        const float e1b = vertices[k - 1][b] - v0[b];
        const float e2a = vertices[k][a] - v0[a];
        const float e2b = vertices[k][b] - v0[b];
        const float det = e2b * e1a - e1b * e2a;
        // A triangle too thin to decide is a miss: a tiny but valid face must
        // never abort a ray-traced render.
        if (std::fabs(det) < kDegenerate) continue;
        // beta is the weight of Vk and gamma that of Vk-1. For V0 (0,0), V1 (4,0), V2 (0,4) and
        // the point (1,2), det is 16, beta 8/16 = 0.5 and gamma 4/16 = 0.25.
        const float beta = (e1a * pb - e1b * pa) / det;
        // A negative zero compares equal to 0, so it counts as inside.
        if (!(beta >= 0.0f && beta <= 1.0f)) continue;
        const float gamma = (pa * e2b - pb * e2a) / det;
        if (!(gamma >= 0.0f && beta + gamma <= 1.0f)) continue;

        HitRecord* record = nullptr;
        if (newHitRecord(context, &record) != 0) return NO_MEMORY;
        for (int i = 0; i < 3; ++i)
            record->point[i] = point[i];
        record->prim = prim;
        record->distance = t;
        record->container = argument;
        record->weightB = gamma;
        record->weightA = beta;
        record->element = k;
        record->rayId = ray->rayId;
        *hit = record;
        *found = 1;
        return 0;
    }
    return 0;
}
