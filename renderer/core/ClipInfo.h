// The inverse of the screen projection: screen points and depths back to
// camera space, and the 1/w factors that restore perspective pre-scaled
// attributes.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"

struct Camera;
struct ViewBox;

// Points of one multi-point call: the factor buffer holds one per point.
constexpr int32_t CLIPINFO_MAX_POINTS = 32;

struct ClipInfo {
    ObjectHeader header; // destroy = freeObject
    int32_t perspective; // 1 for projection type 2
    float scale[3];      // copied from the view box
    float offset[3];
    float nearDist;
    float inverseView[16];
    // Perspective: 1/scale x, 1/scale y, scale z, offset x, offset y, offset z.
    // Orthographic: 1/scale x, 1/scale y, 1/scale z, then -offset / scale per axis.
    float inverse[6];
    float factorScale;                  // 1 / (128 x near), perspective only
    float pointFactor;                  // 1/w factor of the last single point
    float factors[CLIPINFO_MAX_POINTS]; // 1/w factors of the last multi-point call
    float viewToWorld[16];              // the view matrix transposed, last row (0, 0, 0, 1)
};

// The inverse numbers of the view box and the camera's view matrix; null when
// out of memory, when the camera's view matrix cannot be made, or when it
// cannot be inverted.
ClipInfo* newClipInfo(const ViewBox* viewBox, const Camera* camera);

// Screen points (x, y, depth) to camera space in place. In perspective each
// point's 1/w factor z / (128 x near) goes to the single-point slot, or for
// the multi-point forms into the factor buffer; orthographic calls write no
// factor. The multi-point forms take at most CLIPINFO_MAX_POINTS points and
// answer INVALID_ARGUMENT, changing nothing, for more (or a negative count).
void unprojectPoint(ClipInfo* clipInfo, float* point);
ZvStatus unprojectPoints(ClipInfo* clipInfo, float* points, int32_t n);

// Screen depth to camera z only (the point's third float); answers the
// point's 1/w factor in perspective, 0 orthographic.
inline float unprojectDepth(const ClipInfo* ci, float* p) {
    const float* inv = ci->inverse;
    if (ci->perspective) {
        const float z = inv[2] / (p[2] - inv[5]);
        p[2] = z;
        return z * ci->factorScale;
    }
    p[2] = p[2] * inv[2] + inv[5];
    return 0.0f;
}

inline void unprojectZ(ClipInfo* clipInfo, float* point) {
    const float f = unprojectDepth(clipInfo, point);
    if (clipInfo->perspective) clipInfo->pointFactor = f;
}
ZvStatus unprojectZs(ClipInfo* clipInfo, float* points, int32_t n);

// Pair or triple i multiplied by factor i of the last multi-point call.
ZvStatus scaleByInvW2(const ClipInfo* clipInfo, float* pairs, int32_t n);
ZvStatus scaleByInvW3(const ClipInfo* clipInfo, float* triples, int32_t n);

// Scalers by the single-point factor: two floats, three floats, and the
// squares of two floats.
void scaleByInvW2One(const ClipInfo* clipInfo, float* pair);
void scaleByInvW3One(const ClipInfo* clipInfo, float* triple);
void scaleSquaresByInvW2One(const ClipInfo* clipInfo, float* pair);
