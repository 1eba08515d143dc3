// The ray test of a planar convex polygon given by vertex pointers, shared by
// the classes whose elements are polygons.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct HitRecord;
struct LibContext;
struct Prim;
struct RayRecord;

// The polygon's plane: unit normal N, offset d (N . p = d on the plane) and
// the two axes kept for the 2-D inside test.
struct PolyPlane {
    float normal[3];
    float offset;
    int32_t axisA;
    int32_t axisB;
};

// Walks the fan triangles (V0, Vk-1, Vk) and records the first one the ray
// hits in a HitRecord from the context (element k, the weights of Vk-1 and
// Vk). No hit for a ray parallel to the plane, a hit behind minimumScale x
// 0.00025, at or beyond a non-zero far limit, or beyond the ray's maximum
// distance. A fan triangle whose determinant is below 1e-10 in magnitude is
// skipped as a miss.
ZvStatus rayPolygonHit(Prim* prim, void* argument, int32_t vertexCount,
                       const float* const* vertices, const PolyPlane* plane, LibContext* context,
                       const RayRecord* ray, float minimumScale, float farLimit, HitRecord** hit,
                       int32_t* found);
