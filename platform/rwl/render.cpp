// Rendering a world through a camera: nodes to camera space, polygons lit at
// their vertices (smooth) or once (flat), clipped at the near plane, projected
// and filled into the camera's image.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>

#include "platform/rwl/camera.h"
#include "platform/rwl/light.h"
#include "platform/rwl/material.h"
#include "platform/rwl/rasteriser.h"
#include "platform/rwl/render_pool.h"
#include "platform/rwl/shading.h"
#include "platform/rwl/test_support.h"
#include "platform/rwl/world.h"

namespace rwl {
namespace {

const RwlMaterialRec kPlainMaterial{};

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

// Nodes with fewer polygons than this are drawn by the render's own thread:
// handing them to the pool costs more than it saves.
constexpr size_t kPoolPolygons = 64;
// Nodes with fewer vertices and polygons than this are transformed and
// sorted into the threads' bands by the render's own thread alone: each
// hand-over to the pool costs a wait for its slowest thread.
constexpr size_t kSliceWork = 16384;
// Rows per band; band b belongs to thread b mod threads.
constexpr int32_t kBandRows = 8;

// Draws each node in turn. With a pool, a node's vertices are transformed and
// its polygons sorted into the threads' bands in slices, one per thread; then
// every thread draws, in node order, the polygons listed for it, only the
// rows that fall in its own bands (lighting and projecting what it needs for
// them), so each pixel is written by one thread in polygon order and the
// picture is the same as from one thread.
class NodeRenderer {
  public:
    NodeRenderer(const RasterTarget& target, RenderPool* pool, const CameraView& view,
                 const Shading& shading, VertexScratch& scratch)
        : view_(view), shading_(shading), s_(scratch), target_(target), pool_(pool),
          lanes_(scratch.lanes) {
        lanes_.resize(pool ? size_t(pool->threads()) : 1);
    }

    void operator()(const RwlNodeRec& node, const Mat4& toCamera) {
        if (node.polygons.empty()) return;
        const ObjectNormals& normals = objectNormals(node);
        const NormalMap map(toCamera);
        const size_t n = node.positions.size();
        const size_t polygons = node.polygons.size();
        if (!pool_ || polygons < kPoolPolygons) {
            drawHeld();
            NodeVertices& v = vertices(0, n);
            transformVertices(v, node, toCamera, 0, n);
            drawPolygons(lanes_[0], v, node, normals, map, 0, 1);
            return;
        }
        const int32_t threads = pool_->threads();
        if (n + polygons < kSliceWork) {
            // Too little to share out: this thread transforms and sorts it
            // alone and holds it, so that the pool draws a run of such nodes
            // at once.
            NodeVertices& v = vertices(held_.size(), n);
            transformVertices(v, node, toCamera, 0, n);
            v.bins.resize(size_t(threads));
            for (std::vector<uint32_t>& bin : v.bins)
                bin.clear();
            binPolygons(v.bins, v, node, 0, polygons, threads);
            held_.push_back({&node, &normals, map});
            heldWork_ += n + polygons;
            if (heldWork_ >= kSliceWork) drawHeld();
            return;
        }
        drawHeld();
        NodeVertices& v = vertices(0, n);
        auto slice = [&](size_t count, int32_t i, size_t* first, size_t* last) {
            *first = count * size_t(i) / size_t(threads);
            *last = count * size_t(i + 1) / size_t(threads);
        };
        runOnPool([&](int32_t i) {
            size_t first = 0, last = 0;
            slice(n, i, &first, &last);
            transformVertices(v, node, toCamera, first, last);
        });
        runOnPool([&](int32_t i) {
            size_t first = 0, last = 0;
            slice(polygons, i, &first, &last);
            std::vector<std::vector<uint32_t>>& bins = lanes_[size_t(i)].bins;
            bins.resize(size_t(threads));
            for (std::vector<uint32_t>& bin : bins)
                bin.clear();
            binPolygons(bins, v, node, first, last, threads);
        });
        runOnPool([&](int32_t i) {
            RenderLane& lane = lanes_[size_t(i)];
            startNode(lane, node);
            // Slices in order, so each thread meets its polygons in node order.
            for (const RenderLane& binner : lanes_)
                for (const uint32_t p : binner.bins[size_t(i)])
                    drawPolygon(lane, v, node, node.polygons[p], normals, normals.faces[p], map, i,
                                threads);
        });
    }

    // Draws the nodes held for the pool; the render calls it once all nodes
    // were visited.
    void drawHeld() {
        if (held_.empty()) return;
        const int32_t threads = pool_->threads();
        runOnPool([&](int32_t i) {
            RenderLane& lane = lanes_[size_t(i)];
            for (size_t k = 0; k < held_.size(); ++k) {
                const Held& h = held_[k];
                const NodeVertices& v = s_.nodes[k];
                startNode(lane, *h.node);
                for (const uint32_t p : v.bins[size_t(i)])
                    drawPolygon(lane, v, *h.node, h.node->polygons[p], *h.normals,
                                h.normals->faces[p], h.map, i, threads);
            }
        });
        held_.clear();
        heldWork_ = 0;
    }

  private:
    static constexpr uint32_t kNoKey = 0xffffffffu;
    enum : uint8_t { kNear = 1, kLeft = 2, kRight = 4, kBelow = 8, kAbove = 16 };

    // Runs a job on every thread; memory that runs out in any of them is
    // reported here, after all have finished.
    template <class Job> void runOnPool(Job job) {
        std::atomic<bool> failed{false};
        pool_->run([&](int32_t i) {
            try {
                job(i);
            } catch (const std::bad_alloc&) {
                failed.store(true);
            }
        });
        if (failed.load()) throw std::bad_alloc();
    }

    // Camera-space positions and outcodes of vertices [first, last) and, for
    // those before the near plane, their image position, projected once for
    // all the polygons that share them.
    void transformVertices(NodeVertices& v, const RwlNodeRec& node, const Mat4& toCamera,
                           size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const Vec3 p = transformPoint(toCamera, node.positions[i]);
            v.view[i] = p;
            const float wx = view_.windowX * p.z, wy = view_.windowY * p.z;
            uint8_t code = p.z < kNearDistance ? kNear : 0;
            code |= p.x < -wx ? kLeft : 0;
            code |= p.x > wx ? kRight : 0;
            code |= p.y < -wy ? kBelow : 0;
            code |= p.y > wy ? kAbove : 0;
            v.outcode[i] = code;
            if (code & kNear) continue;
            const float w = 1.0f / p.z;
            v.screen[i] = {view_.centerX + p.x * w * view_.scaleX,
                           view_.centerY - p.y * w * view_.scaleY, w};
        }
    }

    static void startNode(RenderLane& lane, const RwlNodeRec& node) {
        lane.litKey.assign(node.positions.size(), kNoKey);
        lane.lit.resize(node.positions.size());
        lane.keys.clear();
    }

    // Lists, for every thread, the polygons of [first, last) that may cover
    // rows of its bands: all threads for those cut by the near plane (their
    // rows are known once clipped), none for those wholly outside the view.
    void binPolygons(std::vector<std::vector<uint32_t>>& bins, const NodeVertices& v,
                     const RwlNodeRec& node, size_t first, size_t last, int32_t threads) const {
        for (size_t i = first; i < last; ++i) {
            const Polygon& poly = node.polygons[i];
            const uint32_t* idx = node.indices.data() + poly.first;
            uint8_t all = 0xff, any = 0;
            for (uint32_t k = 0; k < poly.count; ++k) {
                all &= v.outcode[idx[k]];
                any |= v.outcode[idx[k]];
            }
            if (all) continue;
            int32_t firstBand = 0, lastBand = 0;
            if (!(any & kNear)) {
                float top = v.screen[idx[0]].y, bottom = top;
                for (uint32_t k = 1; k < poly.count; ++k) {
                    top = std::min(top, v.screen[idx[k]].y);
                    bottom = std::max(bottom, v.screen[idx[k]].y);
                }
                if (!bandRange(top, bottom, &firstBand, &lastBand)) continue;
            }
            if ((any & kNear) || lastBand - firstBand + 1 >= threads) {
                for (std::vector<uint32_t>& bin : bins)
                    bin.push_back(uint32_t(i));
            } else {
                for (int32_t band = firstBand; band <= lastBand; ++band)
                    bins[size_t(band % threads)].push_back(uint32_t(i));
            }
        }
    }

    void drawPolygons(RenderLane& lane, const NodeVertices& v, const RwlNodeRec& node,
                      const ObjectNormals& normals, const NormalMap& map, int32_t index,
                      int32_t threads) {
        startNode(lane, node);
        for (size_t i = 0; i < node.polygons.size(); ++i)
            drawPolygon(lane, v, node, node.polygons[i], normals, normals.faces[i], map, index,
                        threads);
    }

    // A small number for each (material, side, texture use) met in this node,
    // so that shared vertices are lit once per combination.
    static uint32_t keyFor(RenderLane& lane, const RwlMaterialRec* material, int side) {
        for (size_t i = 0; i < lane.keys.size(); ++i)
            if (lane.keys[i].first == material && lane.keys[i].second == side) return uint32_t(i);
        lane.keys.emplace_back(material, side);
        return uint32_t(lane.keys.size() - 1);
    }

    // The bands of image rows [top, bottom], widened by one row so that the
    // filler's own test decides; false for none (NaN and far-off rows too).
    bool bandRange(float top, float bottom, int32_t* firstBand, int32_t* lastBand) const {
        if (!(bottom >= float(target_.clip[1]) - 1.0f) || !(top <= float(target_.clip[3]) + 1.0f))
            return false;
        const int32_t first = int32_t(std::max(std::floor(top) - 1.0f, float(target_.clip[1])));
        const int32_t last =
            int32_t(std::min(std::ceil(bottom) + 1.0f, float(target_.clip[3] - 1)));
        if (first > last) return false;
        *firstBand = first / kBandRows;
        *lastBand = last / kBandRows;
        return true;
    }

    // Whether thread index of threads owns a band among those of rows
    // [top, bottom] (image rows, widened by one so the filler's own test
    // decides); NaN and far-off rows own none.
    bool ownsBandIn(float top, float bottom, int32_t index, int32_t threads, int32_t* firstBand,
                    int32_t* lastBand) const {
        if (!bandRange(top, bottom, firstBand, lastBand)) return false;
        // This thread's first band at or after the first.
        const int32_t mine =
            *firstBand + ((index - *firstBand % threads) % threads + threads) % threads;
        if (mine > *lastBand) return false;
        *firstBand = mine;
        return true;
    }

    void drawPolygon(RenderLane& lane, const NodeVertices& v, const RwlNodeRec& node,
                     const Polygon& poly, const ObjectNormals& normals, Vec3 faceNormal,
                     const NormalMap& map, int32_t index, int32_t threads) {
        const uint32_t* idx = node.indices.data() + poly.first;
        uint8_t all = 0xff, any = 0;
        for (uint32_t k = 0; k < poly.count; ++k) {
            all &= v.outcode[idx[k]];
            any |= v.outcode[idx[k]];
        }
        if (all) return; // wholly outside one side of the view
        int32_t firstBand = 0, lastBand = 0;
        if (threads > 1 && !(any & kNear)) {
            float top = v.screen[idx[0]].y, bottom = top;
            for (uint32_t k = 1; k < poly.count; ++k) {
                top = std::min(top, v.screen[idx[k]].y);
                bottom = std::max(bottom, v.screen[idx[k]].y);
            }
            if (!ownsBandIn(top, bottom, index, threads, &firstBand, &lastBand)) return;
        }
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

        std::vector<Vec3>& colours = lane.colours;
        colours.resize(poly.count);
        if (use == TextureUse::Decal) {
            for (uint32_t k = 0; k < poly.count; ++k)
                colours[k] = {0.0f, 0.0f, 0.0f};
        } else if (poly.options & RWL_POLYGON_SMOOTH) {
            const uint32_t key = keyFor(lane, material, front ? 1 : 0);
            for (uint32_t k = 0; k < poly.count; ++k) {
                const uint32_t vi = idx[k];
                if (lane.litKey[vi] != key) {
                    const Vec3 n = normalized(map.apply(normals.vertexSums[vi]));
                    lane.lit[vi] = shading_.shade(*material, base, n * side, v.view[vi]);
                    lane.litKey[vi] = key;
                }
                colours[k] = lane.lit[vi];
            }
        } else {
            Vec3 centre{0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < poly.count; ++k)
                centre = centre + v.view[idx[k]];
            centre = centre * (1.0f / float(poly.count));
            const Vec3 n = normalized(map.apply(faceNormal));
            const Vec3 c = shading_.shade(*material, base, n * side, centre);
            for (uint32_t k = 0; k < poly.count; ++k)
                colours[k] = c;
        }
        std::vector<RasterVertex>& projected = lane.projected;
        if (any & kNear) {
            lane.corners.resize(poly.count);
            for (uint32_t k = 0; k < poly.count; ++k) {
                lane.corners[k].p = v.view[idx[k]];
                lane.corners[k].colour = colours[k];
                lane.corners[k].u = node.texCoords[idx[k]].u;
                lane.corners[k].v = node.texCoords[idx[k]].v;
            }
            clipNear(lane.corners, lane.clipped);
            if (lane.clipped.size() < 3) return;
            project(lane.clipped, projected);
            if (threads > 1) {
                float top = projected[0].y, bottom = top;
                for (const RasterVertex& r : projected) {
                    top = std::min(top, r.y);
                    bottom = std::max(bottom, r.y);
                }
                if (!ownsBandIn(top, bottom, index, threads, &firstBand, &lastBand)) return;
            }
        } else {
            projected.resize(poly.count);
            for (uint32_t k = 0; k < poly.count; ++k) {
                const Vec3 at = v.screen[idx[k]];
                RasterVertex& r = projected[k];
                r.x = at.x;
                r.y = at.y;
                r.invZ = at.z;
                r.r = colours[k].x;
                r.g = colours[k].y;
                r.b = colours[k].z;
                r.uz = node.texCoords[idx[k]].u * at.z;
                r.vz = node.texCoords[idx[k]].v * at.z;
            }
        }
        if (threads == 1) {
            for (size_t k = 1; k + 1 < projected.size(); ++k)
                fillTriangle(target_, projected[0], projected[k], projected[k + 1], texture, use);
            return;
        }
        for (int32_t band = firstBand; band <= lastBand; band += threads) {
            RasterTarget part = target_;
            part.clip[1] = std::max(target_.clip[1], band * kBandRows);
            part.clip[3] = std::min(target_.clip[3], (band + 1) * kBandRows);
            for (size_t k = 1; k + 1 < projected.size(); ++k)
                fillTriangle(part, projected[0], projected[k], projected[k + 1], texture, use);
        }
    }

    void project(const std::vector<Corner>& shape, std::vector<RasterVertex>& projected) const {
        projected.resize(shape.size());
        for (size_t k = 0; k < shape.size(); ++k) {
            const Corner& c = shape[k];
            const float w = 1.0f / c.p.z;
            RasterVertex& r = projected[k];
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

    // The vertices of slot k, sized for n.
    NodeVertices& vertices(size_t k, size_t n) {
        if (s_.nodes.size() <= k) s_.nodes.resize(k + 1);
        NodeVertices& v = s_.nodes[k];
        v.view.resize(n);
        v.screen.resize(n);
        v.outcode.resize(n);
        return v;
    }

    struct Held {
        const RwlNodeRec* node;
        const ObjectNormals* normals;
        NormalMap map;
    };

    const CameraView& view_;
    const Shading& shading_;
    VertexScratch& s_;
    std::vector<Held> held_; // nodes whose vertices are in s_.nodes[0...], in order
    size_t heldWork_ = 0;
    const RasterTarget target_;
    RenderPool* const pool_;
    std::vector<RenderLane>& lanes_;
};

// The pool of the camera's setting, made or remade when the setting asks for
// another number of threads; none for one thread or when threads cannot be
// started (the render's own thread then draws alone).
RenderPool* poolFor(RwlCameraRec& camera) {
    const int32_t wanted = camera.renderThreads > 0 ? camera.renderThreads : machineThreads();
    if (wanted <= 1) return nullptr;
    if (!camera.pool || camera.pool->threads() != wanted) {
        camera.pool.reset();
        try {
            camera.pool = std::make_shared<RenderPool>(wanted);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return camera.pool.get();
}

// With the setting 0 the pool draws only while it measures faster than one
// thread (small triangles on a busy machine can make it slower); pictures are
// the same either way. The first render each way is not measured (it also
// makes the nodes' normals and grows the scratch memory); every 32nd render
// tries the slower way again.
bool choosePool(const RwlCameraRec& camera) {
    if (camera.renderThreads != 0) return true;
    if (camera.aloneMillis == 0.0f) return false;
    if (camera.pooledMillis == 0.0f) return true;
    const bool faster = camera.pooledMillis < camera.aloneMillis;
    return camera.renders % 32 == 31 ? !faster : faster;
}

void recordRender(RwlCameraRec& camera, bool pooled, double millis) {
    ++camera.renders;
    bool& seen = pooled ? camera.pooledSeen : camera.aloneSeen;
    if (!seen) {
        seen = true;
        return;
    }
    float& best = pooled ? camera.pooledMillis : camera.aloneMillis;
    const float t = std::max(float(millis), 1e-6f);
    // The best recent time, slowly forgotten: a busy machine delays some
    // renders either way, and the best shows what each way can do.
    best = best == 0.0f ? t : std::min(t, best * 1.02f);
}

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
        rwl::RenderPool* pool = rwl::poolFor(*camera);
        if (pool && !rwl::choosePool(*camera)) pool = nullptr;
        const auto start = std::chrono::steady_clock::now();
        rwl::NodeRenderer renderer(target, pool, view, shading, world->scratch);
        rwl::visitWorld(*world, view.view, renderer);
        renderer.drawHeld();
        if (camera->renderThreads == 0 && camera->pool)
            rwl::recordRender(
                *camera, pool != nullptr,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    } catch (const std::bad_alloc&) {
        return 0; // the scratch memory could not grow; the image holds what was drawn
    }
    return 1;
}

} // extern "C"
