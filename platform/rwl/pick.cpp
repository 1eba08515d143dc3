// Picking: the nearest polygon that the ray through a viewport point meets.
#include <cmath>
#include <new>
#include <string>

#include "platform/rwl/camera.h"
#include "platform/rwl/material.h"
#include "platform/rwl/test_support.h"
#include "platform/rwl/world.h"

namespace rwl {
namespace {

// Casts the ray from the eye (the camera-space origin) through every polygon.
class Picker {
  public:
    Picker(Vec3 ray, VertexScratch& scratch) : ray_(ray), s_(scratch) {}

    void operator()(RwlNodeRec& node, const Mat4& toCamera) {
        if (node.polygons.empty()) return;
        transformNode(node, toCamera, s_);
        for (size_t i = 0; i < node.polygons.size(); ++i) {
            const Polygon& poly = node.polygons[i];
            const bool front = dot(s_.faceNormals[i], s_.view[node.indices[poly.first]]) <= 0.0f;
            if (!front && poly.material && (poly.material->surfaceFlags & RWL_SURFACE_CULL_BACK))
                continue;
            const uint32_t* idx = node.indices.data() + poly.first;
            for (uint32_t k = 1; k + 1 < poly.count; ++k) {
                const float t = hitDistance(s_.view[idx[0]], s_.view[idx[k]], s_.view[idx[k + 1]]);
                if (t >= kNearDistance && (!nearest_ || t < distance_)) {
                    distance_ = t;
                    nearest_ = &node;
                }
            }
        }
    }

    RwlNode* nearest() const { return nearest_; }

  private:
    // Distance along the ray to the triangle, or -1 when it misses.
    float hitDistance(Vec3 a, Vec3 b, Vec3 c) const {
        const Vec3 e1 = b - a, e2 = c - a;
        const Vec3 p = cross(ray_, e2);
        const float det = dot(e1, p);
        if (!(std::fabs(det) > 1e-12f)) return -1.0f;
        const float inv = 1.0f / det;
        const Vec3 t = a * -1.0f;
        const float u = dot(t, p) * inv;
        if (u < 0.0f || u > 1.0f) return -1.0f;
        const Vec3 q = cross(t, e1);
        const float v = dot(ray_, q) * inv;
        if (v < 0.0f || u + v > 1.0f) return -1.0f;
        return dot(e2, q) * inv;
    }

    Vec3 ray_;
    VertexScratch& s_;
    RwlNode* nearest_ = nullptr;
    float distance_ = 0.0f;
};

} // namespace
} // namespace rwl

extern "C" {

int rwlWorldPick(RwlWorld* world, RwlCamera* camera, int32_t x, int32_t y, int32_t* hit,
                 RwlNode** node) {
    rwl::logCallArgs("rwlWorldPick", x, y);
    if (hit) *hit = 0;
    if (node) *node = nullptr;
    if (!world || !camera || !hit || !node || rwl::shouldFail("rwlWorldPick")) return 0;
    const int32_t* vp = camera->viewport;
    if (x < 0 || y < 0 || x >= vp[2] || y >= vp[3])
        return 1; // outside the viewport nothing is shown, so nothing is hit
    const rwl::CameraView view = rwl::makeCameraView(*camera);
    // Images fill a pixel when its centre lies in a polygon's span of the
    // centre's row, left end in, right end out, and rows the same way from
    // the top. The ray passes a hair right of the centre, and much less
    // below it, so that a centre on an edge counts as it does in the image.
    constexpr float kRightOfCentre = 1.0f / 128.0f, kBelowCentre = 1.0f / 16384.0f;
    const float ix = float(vp[0]) + float(x) + 0.5f + kRightOfCentre,
                iy = float(vp[1]) + float(y) + 0.5f + kBelowCentre;
    const rwl::Vec3 ray{(ix - view.centerX) / view.scaleX, (view.centerY - iy) / view.scaleY, 1.0f};
    rwl::Picker picker(ray, world->scratch);
    try {
        rwl::visitWorld(*world, view.view, picker);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (picker.nearest()) {
        *hit = 1;
        *node = picker.nearest();
    }
    return 1;
}

} // extern "C"
