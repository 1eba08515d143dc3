// Rendering a world through a camera: nodes to camera space, polygons lit at
// their vertices (smooth) or once (flat), clipped at the near plane, projected
// and filled into the camera's image.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/rwl/band_filler.h"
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

// Carries object-space normals to camera space: the cofactor matrix of the
// transform's linear part L, for which C cross(a, b) = cross(L a, L b), so a
// polygon's camera-space normal is C times its object-space one.
struct NormalMap {
    Vec3 row[3]; // rows of C
    float det;   // of L
    Vec3 eye;    // C transposed times the translation
    explicit NormalMap(const Mat4& t) {
        const float* m = t.m;
        const Vec3 r0{m[0], m[4], m[8]}, r1{m[1], m[5], m[9]}, r2{m[2], m[6], m[10]};
        row[0] = cross(r1, r2);
        row[1] = cross(r2, r0);
        row[2] = cross(r0, r1);
        det = dot(r0, row[0]);
        eye = row[0] * m[12] + row[1] * m[13] + row[2] * m[14];
    }
    Vec3 apply(Vec3 n) const { return {dot(row[0], n), dot(row[1], n), dot(row[2], n)}; }
    // The camera-space dot product of the polygon normal n with the camera-space
    // position of its object-space point p: (C n) . (L p + t).
    float facing(Vec3 n, Vec3 p) const { return det * dot(n, p) + dot(n, eye); }
};

class NodeRenderer {
  public:
    NodeRenderer(const RasterTarget& target, BandFiller* filler, const CameraView& view,
                 const Shading& shading, VertexScratch& scratch)
        : view_(view), shading_(shading), s_(scratch), target_(target), filler_(filler),
          imageArea_(float(target.clip[2] - target.clip[0]) *
                     float(target.clip[3] - target.clip[1])) {}

    // Mean area of the triangles met so far, 0 when none (NaN counts as the image).
    float meanArea() const { return triangles_ > 0 ? float(area_ / double(triangles_)) : 0.0f; }

    void operator()(const RwlNodeRec& node, const Mat4& toCamera) {
        if (node.polygons.empty()) return;
        const ObjectNormals& normals = objectNormals(node);
        const NormalMap map(toCamera);
        const size_t n = node.positions.size();
        s_.view.resize(n);
        for (size_t i = 0; i < n; ++i)
            s_.view[i] = transformPoint(toCamera, node.positions[i]);
        computeOutcodes();
        s_.litKey.assign(n, kNoKey);
        s_.lit.resize(n);
        keys_.clear();
        for (size_t i = 0; i < node.polygons.size(); ++i)
            drawPolygon(node, node.polygons[i], normals, normals.faces[i], map);
    }

  private:
    static constexpr uint32_t kNoKey = 0xffffffffu;
    enum : uint8_t { kNear = 1, kLeft = 2, kRight = 4, kBelow = 8, kAbove = 16 };

    // Outcodes of every vertex and, for those before the near plane, their
    // image position, projected once for all the polygons that share them.
    void computeOutcodes() {
        const size_t n = s_.view.size();
        s_.outcode.resize(n);
        s_.screen.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = s_.view[i];
            const float wx = view_.windowX * p.z, wy = view_.windowY * p.z;
            uint8_t code = p.z < kNearDistance ? kNear : 0;
            code |= p.x < -wx ? kLeft : 0;
            code |= p.x > wx ? kRight : 0;
            code |= p.y < -wy ? kBelow : 0;
            code |= p.y > wy ? kAbove : 0;
            s_.outcode[i] = code;
            if (code & kNear) continue;
            const float w = 1.0f / p.z;
            s_.screen[i] = {view_.centerX + p.x * w * view_.scaleX,
                            view_.centerY - p.y * w * view_.scaleY, w};
        }
    }

    // A small number for each (material, side, texture use) met in this node,
    // so that shared vertices are lit once per combination.
    uint32_t keyFor(const RwlMaterialRec* material, int side) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].first == material && keys_[i].second == side) return uint32_t(i);
        keys_.emplace_back(material, side);
        return uint32_t(keys_.size() - 1);
    }

    void drawPolygon(const RwlNodeRec& node, const Polygon& poly, const ObjectNormals& normals,
                     Vec3 faceNormal, const NormalMap& map) {
        const uint32_t* idx = node.indices.data() + poly.first;
        uint8_t all = 0xff, any = 0;
        for (uint32_t k = 0; k < poly.count; ++k) {
            all &= s_.outcode[idx[k]];
            any |= s_.outcode[idx[k]];
        }
        if (all) return; // wholly outside one side of the view
        const RwlMaterialRec* material = poly.material ? poly.material : &kPlainMaterial;
        const bool front = map.facing(faceNormal, node.positions[idx[0]]) <= 0.0f;
        if (!front && (material->surfaceFlags & RWL_SURFACE_CULL_BACK)) return;
        const float side = front ? 1.0f : -1.0f;
        const Image* texture = material->texture ? &material->texture->image : nullptr;
        const TextureUse use = !texture ? TextureUse::None
                               : material->textureMode == RWL_TEXTURE_MODULATE
                                   ? TextureUse::Modulate
                                   : TextureUse::Decal;
        const Vec3 base = use == TextureUse::Modulate ? Vec3{1.0f, 1.0f, 1.0f} : material->color;

        colours_.resize(poly.count);
        if (use == TextureUse::Decal) {
            for (uint32_t k = 0; k < poly.count; ++k)
                colours_[k] = {0.0f, 0.0f, 0.0f};
        } else if (poly.options & RWL_POLYGON_SMOOTH) {
            const uint32_t key = keyFor(material, front ? 1 : 0);
            for (uint32_t k = 0; k < poly.count; ++k) {
                const uint32_t vi = idx[k];
                if (s_.litKey[vi] != key) {
                    const Vec3 n = normalized(map.apply(normals.vertexSums[vi]));
                    s_.lit[vi] = shading_.shade(*material, base, n * side, s_.view[vi]);
                    s_.litKey[vi] = key;
                }
                colours_[k] = s_.lit[vi];
            }
        } else {
            Vec3 centre{0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < poly.count; ++k)
                centre = centre + s_.view[idx[k]];
            centre = centre * (1.0f / float(poly.count));
            const Vec3 n = normalized(map.apply(faceNormal));
            const Vec3 c = shading_.shade(*material, base, n * side, centre);
            for (uint32_t k = 0; k < poly.count; ++k)
                colours_[k] = c;
        }
        if (any & kNear) {
            corners_.resize(poly.count);
            for (uint32_t k = 0; k < poly.count; ++k) {
                corners_[k].p = s_.view[idx[k]];
                corners_[k].colour = colours_[k];
                corners_[k].u = node.texCoords[idx[k]].u;
                corners_[k].v = node.texCoords[idx[k]].v;
            }
            clipNear(corners_, clipped_);
            if (clipped_.size() < 3) return;
            project(clipped_);
        } else {
            projected_.resize(poly.count);
            for (uint32_t k = 0; k < poly.count; ++k) {
                const Vec3 at = s_.screen[idx[k]];
                RasterVertex& r = projected_[k];
                r.x = at.x;
                r.y = at.y;
                r.invZ = at.z;
                r.r = colours_[k].x;
                r.g = colours_[k].y;
                r.b = colours_[k].z;
                r.uz = node.texCoords[idx[k]].u * at.z;
                r.vz = node.texCoords[idx[k]].v * at.z;
            }
        }
        for (size_t k = 1; k + 1 < projected_.size(); ++k) {
            const RasterVertex &a = projected_[0], &b = projected_[k], &c = projected_[k + 1];
            const float twice = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            area_ += std::min(std::fabs(twice) * 0.5f, imageArea_);
            ++triangles_;
            if (filler_)
                filler_->add(projected_[0], projected_[k], projected_[k + 1], texture, use);
            else
                fillTriangle(target_, projected_[0], projected_[k], projected_[k + 1], texture,
                             use);
        }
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
    const RasterTarget target_;
    BandFiller* const filler_;
    const float imageArea_;
    double area_ = 0.0;
    uint64_t triangles_ = 0;
    std::vector<std::pair<const RwlMaterialRec*, int>> keys_;
    std::vector<Vec3> colours_;
    std::vector<Corner> corners_, clipped_;
    std::vector<RasterVertex> projected_;
};

// Below this mean triangle area (pixels) in the last render, handing
// triangles to the pool costs more than filling them here.
constexpr float kPoolTriangleArea = 64.0f;

// The pool of the camera's setting, made or remade when the setting asks for
// another number of workers; none for one thread, for frames of small
// triangles, or when threads cannot be started (the render's own thread then
// fills).
BandFiller* fillerFor(RwlCameraRec& camera) {
    const int32_t wanted = camera.renderThreads > 0 ? camera.renderThreads : machineThreads();
    if (wanted <= 1 || !(camera.meanTriangleArea >= kPoolTriangleArea)) return nullptr;
    if (!camera.filler || camera.filler->workers() != wanted) {
        camera.filler.reset();
        try {
            camera.filler = std::make_shared<BandFiller>(wanted);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return camera.filler.get();
}

// Every queued triangle is filled before the render returns, however it ends.
struct FinishFilling {
    BandFiller* filler;
    ~FinishFilling() {
        if (filler) filler->finish();
    }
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
        rwl::RasterTarget target{};
        target.colour0 = rwl::pixelRow(*camera, 0);
        target.colourPitch = -ptrdiff_t(camera->width);
        target.depth0 = camera->depth.data();
        target.depthPitch = camera->width;
        std::copy(view.clip, view.clip + 4, target.clip);
        rwl::BandFiller* filler = rwl::fillerFor(*camera);
        if (filler) filler->begin(target);
        const rwl::FinishFilling finishing{filler};
        rwl::NodeRenderer renderer(target, filler, view, shading, world->scratch);
        rwl::visitWorld(*world, view.view, renderer);
        camera->meanTriangleArea = renderer.meanArea();
    } catch (const std::bad_alloc&) {
        return 0; // the scratch memory could not grow; the image holds what was drawn
    }
    return 1;
}

} // extern "C"
