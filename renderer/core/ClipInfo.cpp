// Inverse projection numbers and the unprojection of screen points.
#include "renderer/core/ClipInfo.h"

#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ZbMatrix.h"

namespace {

// The view matrix as the renderer's camera set-up makes it.
ZvStatus cameraViewMatrix(const Camera* camera, float* view) {
    // The camera's own matrix takes precedence: when both flags are set, the matrix is not also
    // multiplied in front.
    if (camera->flags & CAMERA_OWN_MATRIX) {
        std::memcpy(view, camera->matrix, 16 * sizeof(float));
        return 0;
    }
    const ZvStatus status = getVMatrix(view, camera->eye, camera->second, camera->up,
                                       (camera->flags & CAMERA_VIEW_DIRECTION) ? 0 : 1);
    if (status != 0) return status;
    if (camera->flags & CAMERA_PRE_MATRIX) matMultiply(camera->matrix, view, view);
    return 0;
}

// Zero and exactly CLIPINFO_MAX_POINTS are both accepted.
bool tooMany(int32_t n) {
    return n < 0 || n > CLIPINFO_MAX_POINTS;
}

// One point back to camera space; answers its 1/w factor (perspective only).
float unproject(const ClipInfo* ci, float* p) {
    const float* inv = ci->inverse;
    if (ci->perspective) {
        // Undoes depth = scale z / z + offset z, so the depth must differ from offset z. Camera z
        // comes first because x and y need it: with scale z -2 and offset z 1, depth 0.5 gives z =
        // 4; with scale x 100 and offset x 50, screen x 75 then gives 4 * 25 / 100 = 1.
        const float z = inv[2] / (p[2] - inv[5]);
        p[0] = z * (p[0] - inv[3]) * inv[0];
        p[1] = z * (p[1] - inv[4]) * inv[1];
        p[2] = z;
        return z * ci->factorScale;
    }
    // Each axis is independent here: with scale 4 and offset 10, screen 30 gives 30 * 0.25 - 2.5 =
    // 5.
    for (int32_t i = 0; i < 3; ++i)
        p[i] = p[i] * inv[i] + inv[3 + i];
    return 0.0f;
}

// n points unprojected in place by one of the above, each one's factor kept
// for the scaling by the factors when the projection is a perspective.
template <typename Each> ZvStatus unprojectEach(ClipInfo* ci, float* points, int32_t n, Each each) {
    // Checked before any point is touched, which also keeps the writes inside the factor buffer.
    if (tooMany(n)) return INVALID_ARGUMENT;
    if (ci->perspective) {
        for (int32_t i = 0; i < n; ++i)
            ci->factors[i] = each(ci, points + 3 * i);
    } else {
        for (int32_t i = 0; i < n; ++i)
            each(ci, points + 3 * i);
    }
    return 0;
}

} // namespace

ClipInfo* newClipInfo(const ViewBox* viewBox, const Camera* camera) {
    float view[16], inverseView[16];
    // Both matrix steps that can fail come before the allocation, so these exits have nothing to
    // release.
    if (cameraViewMatrix(camera, view) != 0) return nullptr;
    if (matInvert(view, inverseView) != 0) return nullptr;
    auto* ci = reinterpret_cast<ClipInfo*>(newObject(sizeof(ClipInfo)));
    if (ci == nullptr) return nullptr;
    // Clears everything behind the header, which newObject has already set up. The factors
    // therefore read as zero until a perspective unprojection writes them.
    std::memset(reinterpret_cast<unsigned char*>(ci) + sizeof(ObjectHeader), 0,
                sizeof(ClipInfo) - sizeof(ObjectHeader));

    ci->perspective = viewBox->projection == PROJ_PERSPECTIVE ? 1 : 0;
    for (int32_t i = 0; i < 3; ++i) {
        ci->scale[i] = viewBox->scale[i];
        ci->offset[i] = viewBox->offset[i];
    }
    ci->nearDist = viewBox->lo[2];
    std::memcpy(ci->inverseView, inverseView, sizeof(inverseView));
    float* inv = ci->inverse;
    inv[0] = 1.0f / ci->scale[0];
    inv[1] = 1.0f / ci->scale[1];
    if (ci->perspective) {
        inv[2] = ci->scale[2];
        inv[3] = ci->offset[0];
        inv[4] = ci->offset[1];
        inv[5] = ci->offset[2];
        // With near 2 this is 1/256, so a point at z = 4 gets the factor 0.015625 and one on the
        // near plane gets 1/128.
        ci->factorScale = 1.0f / (128.0f * ci->nearDist);
    } else {
        inv[2] = 1.0f / ci->scale[2];
        for (int32_t i = 0; i < 3; ++i)
            inv[3 + i] = -ci->offset[i] / ci->scale[i];
    }
    // Camera-space directions go back to world space through the rotation
    // alone: the transpose of the view matrix without its translation.
    matTranspose(view, ci->viewToWorld);
    ci->viewToWorld[12] = ci->viewToWorld[13] = ci->viewToWorld[14] = 0.0f;
    ci->viewToWorld[15] = 1.0f;
    return ci;
}

// Unprojection of points and depths.
void unprojectPoint(ClipInfo* ci, float* point) {
    const float f = unproject(ci, point);
    // An orthographic call leaves the previous factor in place.
    if (ci->perspective) ci->pointFactor = f;
}

ZvStatus unprojectPoints(ClipInfo* ci, float* points, int32_t n) {
    return unprojectEach(ci, points, n,
                         [](const ClipInfo* c, float* p) { return unproject(c, p); });
}

ZvStatus unprojectZs(ClipInfo* ci, float* points, int32_t n) {
    // Fills the same factor buffer as unprojectPoints but leaves each point's x and y in screen
    // space, so either call can come before the scaling.
    return unprojectEach(ci, points, n,
                         [](const ClipInfo* c, float* p) { return unprojectDepth(c, p); });
}

// Scaling by the factors.
ZvStatus scaleByInvW2(const ClipInfo* ci, float* pairs, int32_t n) {
    // The factors must come from a perspective multi-point call over the same points in the same
    // order. A larger n than that call had would use factors left by an earlier one.
    if (tooMany(n)) return INVALID_ARGUMENT;
    for (int32_t i = 0; i < n; ++i) {
        pairs[2 * i] *= ci->factors[i];
        pairs[2 * i + 1] *= ci->factors[i];
    }
    return 0;
}

ZvStatus scaleByInvW3(const ClipInfo* ci, float* triples, int32_t n) {
    if (tooMany(n)) return INVALID_ARGUMENT;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 3; ++k)
            triples[3 * i + k] *= ci->factors[i];
    return 0;
}

void scaleByInvW2One(const ClipInfo* ci, float* pair) {
    // Uses the slot written by unprojectPoint or unprojectZ, not the multi-point buffer, so the
    // matching single-point call must come first.
    pair[0] *= ci->pointFactor;
    pair[1] *= ci->pointFactor;
}

void scaleByInvW3One(const ClipInfo* ci, float* triple) {
    for (int32_t k = 0; k < 3; ++k)
        triple[k] *= ci->pointFactor;
}

void scaleSquaresByInvW2One(const ClipInfo* ci, float* pair) {
    // The factor is applied once, after squaring: 3 with factor 0.5 gives 4.5, not 2.25.
    pair[0] = pair[0] * pair[0] * ci->pointFactor;
    pair[1] = pair[1] * pair[1] * ci->pointFactor;
}
