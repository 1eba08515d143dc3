// Rendering a world through a camera: nodes to camera space, polygons lit at
// their vertices (smooth) or once (flat), clipped at the near plane, projected
// and filled into the camera's image.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/rwl/camera.h"
#include "platform/rwl/light.h"
#include "platform/rwl/material.h"
#include "platform/rwl/rasteriser.h"
#include "platform/rwl/shading.h"
#include "platform/rwl/test_support.h"
#include "platform/rwl/world.h"

namespace rwl {
namespace {

const RwlMaterialRec kPlainMaterial{};

// A polygon corner before projection.
struct Corner {
    Vec3 p;
    Vec3 colour; // 0 to 255
    float u, v;
};

Corner lerp(const Corner& a, const Corner& b, float t) {
    return {a.p + (b.p - a.p) * t, a.colour + (b.colour - a.colour) * t, a.u + (b.u - a.u) * t,
            a.v + (b.v - a.v) * t};
}

// Keeps the part of the polygon in front of the near plane.
void clipNear(const std::vector<Corner>& in, std::vector<Corner>& out) {
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const Corner& a = in[i];
        const Corner& b = in[(i + 1) % n];
        const bool aIn = a.p.z >= kNearDistance, bIn = b.p.z >= kNearDistance;
        if (aIn) out.push_back(a);
        if (aIn != bIn) out.push_back(lerp(a, b, (kNearDistance - a.p.z) / (b.p.z - a.p.z)));
    }
}

class NodeRenderer {
  public:
    NodeRenderer(RwlCameraRec& camera, const CameraView& view, const Shading& shading,
                 VertexScratch& scratch)
        : view_(view), shading_(shading), s_(scratch) {
        target_.colour0 = pixelRow(camera, 0);
        target_.colourPitch = -ptrdiff_t(camera.width);
        target_.depth0 = camera.depth.data();
        target_.depthPitch = camera.width;
        std::copy(view.clip, view.clip + 4, target_.clip);
    }

    void operator()(const RwlNodeRec& node, const Mat4& toCamera) {
        if (node.polygons.empty()) return;
        transformNode(node, toCamera, s_);
        computeOutcodes();
        computeSmoothNormals(node);
        s_.litKey.assign(node.positions.size(), kNoKey);
        s_.lit.resize(node.positions.size());
        keys_.clear();
        for (size_t i = 0; i < node.polygons.size(); ++i)
            drawPolygon(node, node.polygons[i], s_.faceNormals[i]);
    }

  private:
    static constexpr uint32_t kNoKey = 0xffffffffu;
    enum : uint8_t { kNear = 1, kLeft = 2, kRight = 4, kBelow = 8, kAbove = 16 };

    void computeOutcodes() {
        const size_t n = s_.view.size();
        s_.outcode.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = s_.view[i];
            const float wx = view_.windowX * p.z, wy = view_.windowY * p.z;
            uint8_t code = p.z < kNearDistance ? kNear : 0;
            code |= p.x < -wx ? kLeft : 0;
            code |= p.x > wx ? kRight : 0;
            code |= p.y < -wy ? kBelow : 0;
            code |= p.y > wy ? kAbove : 0;
            s_.outcode[i] = code;
        }
    }

    // Vertex normals of the smooth polygons: their area-weighted face normals.
    void computeSmoothNormals(const RwlNodeRec& node) {
        s_.normals.assign(node.positions.size(), Vec3{0.0f, 0.0f, 0.0f});
        bool any = false;
        for (size_t i = 0; i < node.polygons.size(); ++i) {
            const Polygon& poly = node.polygons[i];
            if (!(poly.options & RWL_POLYGON_SMOOTH)) continue;
            any = true;
            const Vec3 n = s_.faceNormals[i];
            for (uint32_t k = 0; k < poly.count; ++k) {
                Vec3& sum = s_.normals[node.indices[poly.first + k]];
                sum = sum + n;
            }
        }
        if (any)
            for (Vec3& n : s_.normals)
                n = normalized(n);
    }

    // A small number for each (material, side, texture use) met in this node,
    // so that shared vertices are lit once per combination.
    uint32_t keyFor(const RwlMaterialRec* material, int side) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].first == material && keys_[i].second == side) return uint32_t(i);
        keys_.emplace_back(material, side);
        return uint32_t(keys_.size() - 1);
    }

    void drawPolygon(const RwlNodeRec& node, const Polygon& poly, Vec3 faceNormal) {
        const uint32_t* idx = node.indices.data() + poly.first;
        uint8_t all = 0xff, any = 0;
        for (uint32_t k = 0; k < poly.count; ++k) {
            all &= s_.outcode[idx[k]];
            any |= s_.outcode[idx[k]];
        }
        if (all) return; // wholly outside one side of the view
        const RwlMaterialRec* material = poly.material ? poly.material : &kPlainMaterial;
        const bool front = dot(faceNormal, s_.view[idx[0]]) <= 0.0f;
        if (!front && (material->surfaceFlags & RWL_SURFACE_CULL_BACK)) return;
        const float side = front ? 1.0f : -1.0f;
        const Image* texture = material->texture ? &material->texture->image : nullptr;
        const TextureUse use = !texture ? TextureUse::None
                               : material->textureMode == RWL_TEXTURE_MODULATE
                                   ? TextureUse::Modulate
                                   : TextureUse::Decal;
        const Vec3 base = use == TextureUse::Modulate ? Vec3{1.0f, 1.0f, 1.0f} : material->color;

        corners_.resize(poly.count);
        if (use == TextureUse::Decal) {
            for (uint32_t k = 0; k < poly.count; ++k)
                corners_[k].colour = {0.0f, 0.0f, 0.0f};
        } else if (poly.options & RWL_POLYGON_SMOOTH) {
            const uint32_t key = keyFor(material, front ? 1 : 0);
            for (uint32_t k = 0; k < poly.count; ++k) {
                const uint32_t vi = idx[k];
                if (s_.litKey[vi] != key) {
                    s_.lit[vi] =
                        shading_.shade(*material, base, s_.normals[vi] * side, s_.view[vi]);
                    s_.litKey[vi] = key;
                }
                corners_[k].colour = s_.lit[vi];
            }
        } else {
            Vec3 centre{0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < poly.count; ++k)
                centre = centre + s_.view[idx[k]];
            centre = centre * (1.0f / float(poly.count));
            const Vec3 c = shading_.shade(*material, base, normalized(faceNormal) * side, centre);
            for (uint32_t k = 0; k < poly.count; ++k)
                corners_[k].colour = c;
        }
        for (uint32_t k = 0; k < poly.count; ++k) {
            corners_[k].p = s_.view[idx[k]];
            corners_[k].u = node.texCoords[idx[k]].u;
            corners_[k].v = node.texCoords[idx[k]].v;
        }
        const std::vector<Corner>* shape = &corners_;
        if (any & kNear) {
            clipNear(corners_, clipped_);
            if (clipped_.size() < 3) return;
            shape = &clipped_;
        }
        project(*shape);
        for (size_t k = 1; k + 1 < projected_.size(); ++k)
            fillTriangle(target_, projected_[0], projected_[k], projected_[k + 1], texture, use);
    }

    void project(const std::vector<Corner>& shape) {
        projected_.resize(shape.size());
        for (size_t k = 0; k < shape.size(); ++k) {
            const Corner& c = shape[k];
            const float w = 1.0f / c.p.z;
            RasterVertex& r = projected_[k];
            r.x = view_.centerX + c.p.x * w * view_.scaleX;
            r.y = view_.centerY - c.p.y * w * view_.scaleY;
            r.invZ = w;
            r.r = c.colour.x;
            r.g = c.colour.y;
            r.b = c.colour.z;
            r.uz = c.u * w;
            r.vz = c.v * w;
        }
    }

    const CameraView& view_;
    const Shading& shading_;
    VertexScratch& s_;
    RasterTarget target_{};
    std::vector<std::pair<const RwlMaterialRec*, int>> keys_;
    std::vector<Corner> corners_, clipped_;
    std::vector<RasterVertex> projected_;
};

} // namespace
} // namespace rwl

extern "C" {

int rwlWorldRender(RwlWorld* world, RwlCamera* camera) {
    rwl::logCall("rwlWorldRender()");
    if (!world || !camera || rwl::shouldFail("rwlWorldRender")) return 0;
    const rwl::CameraView view = rwl::makeCameraView(*camera);
    if (view.clip[0] >= view.clip[2] || view.clip[1] >= view.clip[3])
        return 1; // the viewport lies outside the image
    try {
        const rwl::Shading shading(world->lights, view.view);
        rwl::NodeRenderer renderer(*camera, view, shading, world->scratch);
        rwl::visitWorld(*world, view.view, renderer);
    } catch (const std::bad_alloc&) {
        return 0; // the scratch memory could not grow; the image holds what was drawn
    }
    return 1;
}

} // extern "C"
