// The caps of shadow volumes on the camera's near plane z = n: where a
// volume reaches past the near plane, the part of a light-facing polygon on
// one side of the plane is carried along the light directions onto it.
// The forward pass keeps the part with z below n and carries the vertices
// whose light direction has z < 0; the backward pass keeps z above n and
// carries those with z > 0. Between carried and uncarried vertices the cap
// edge is found by bisection, stopped where the carried point leaves the
// scene square of half side h.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// The direction towards the light at a point.
using PointLightDirection = ZvStatus (*)(void* data, const float* point, float* direction);

// The cap of count positions (3 floats each) into out (room for room
// positions; 4 x count is always enough), *made positions, and its normal
// (0, 0, s) forward or (0, 0, -s) backward with s = sum over the cap of
// (x_k - x_(k+1)) (y_(k+1) + y_k). No cap: *made is 0. NO_MEMORY when the
// room is short; the direction's failure unchanged.
ZvStatus nearPlaneCap(const float* positions, int32_t count, PointLightDirection direction,
                      void* data, float nearZ, float h, bool forward, float* out, int32_t room,
                      int32_t* made, float* normal);

// P carried along L onto z = n: P - t L with t = (P.z - n) / L.z (-1e15 for
// L.z = 0), its z then exactly n.
void projectToPlane(const float* p, const float* l, float nearZ, float* out);
