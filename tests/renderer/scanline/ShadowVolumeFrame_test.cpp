// Shadow volumes built for a renderer's instances: a renderer whose camera
// space is its world space (the eye at the origin looking along +z, near
// plane z = 1), casters added as polygons, the light lists set up as a
// frame sets them up, and the volumes of the casters read back: the
// light-facing polygons, the near-plane caps and the side quads with their
// descriptions; then whole frames that count the faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ShadowScene.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolyList.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/ShadowVolumeHooks.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/scanline/ShadowVolumes.h"
#include "renderer/scanline/ZqShadows.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMatrix.h"

namespace {

using shadow_scene::kSize;
constexpr float kNear = 1.0f;

using Vec = std::vector<float>;

// A volume polygon and what its shadow procedure carries.
struct Face {
    std::vector<std::array<float, 3>> corners;
    int32_t light = -1;
    int32_t backface = 0;
    std::array<float, 4> color{};
};

// What the error callback saw.
std::vector<ZvStatus>& reported() {
    static std::vector<ZvStatus> statuses;
    return statuses;
}

int forgive(ZvStatus status, void*) {
    reported().push_back(status);
    return 0;
}

class ShadowVolumeFrameTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        reported().clear();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        setErrorCallback(context_, forgive);
    }
    void TearDown() override {
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    // A perspective renderer (90 degrees across) with the surfaces (each its
    // own group) and the lights (each its own group).
    void open(std::vector<const char*> surfaces, std::vector<const char*> lights,
              const char* options = "flags=2") {
        spec_ = shadow_scene::frame();
        Camera* camera = newDefaultCamera();
        ASSERT_NE(camera, nullptr);
        takeObject(&camera->header);
        camera->flags |= CAMERA_OWN_MATRIX;
        matIdentity(camera->matrix);
        camera->fov = 90.0f;
        camera->nearDist = kNear;
        camera->farDist = 1000.0f;
        const ZvStatus made = createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr,
                                             &spec_, camera, nullptr, options);
        releaseObject(&camera->header);
        ASSERT_EQ(made, 0);
        takeObject(&renderer_->header);
        renderer_->lineDone = shadow_scene::keepRow;
        std::vector<int16_t> starts;
        for (size_t i = 0; i < surfaces.size(); ++i)
            starts.push_back(int16_t(i));
        ASSERT_EQ(renderer_->setSurfaces(renderer_, surfaces.data(), int32_t(surfaces.size()),
                                         starts.data(), int32_t(starts.size())),
                  0);
        starts.clear();
        for (size_t i = 0; i < lights.size(); ++i)
            starts.push_back(int16_t(i));
        ASSERT_EQ(renderer_->setLights(renderer_, lights.data(), int32_t(lights.size()),
                                       starts.data(), int32_t(starts.size())),
                  0);
    }

    // A polygon of positions shaded by surface s; the primitive.
    Prim* polygon(const Vec& v, int16_t s, int32_t flags = 0) {
        const auto n = int32_t(v.size() / 3);
        PolyData* data = makePolyData(n, 3);
        EXPECT_NE(data, nullptr);
        if (data == nullptr) return nullptr;
        std::memcpy(data->vertices, v.data(), v.size() * sizeof(float));
        data->attribute = s;
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, data, PRIM_POLYGON), 0);
        if (prim == nullptr) return nullptr;
        prim->flags |= PRIM_RENDERER_MADE | flags;
        float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            for (int c = 0; c < 3; ++c) {
                box[c] = std::fmin(box[c], v[i + c] - 1.0f);
                box[3 + c] = std::fmax(box[3 + c], v[i + c] + 1.0f);
            }
        EXPECT_EQ(renderer_->addPrim(renderer_, prim, box), 0);
        return prim;
    }

    // The axis-aligned square of half side r around (x, y) at depth z.
    Prim* square(float x, float y, float z, float r, int16_t s) {
        return polygon({x - r, y - r, z, x - r, y + r, z, x + r, y + r, z, x + r, y - r, z}, s);
    }

    // The six faces of a cube of half side r around c, each wound so that
    // its normal points out.
    void cube(const float* c, float r, int16_t s) {
        for (int axis = 0; axis < 3; ++axis) {
            for (const float sign : {-1.0f, 1.0f}) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3; // u x v = +axis
                Vec corners;
                const float du[4] = {-1, 1, 1, -1}, dv[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    const int j = sign > 0 ? k : 3 - k;
                    float p[3];
                    p[axis] = c[axis] + sign * r;
                    p[u] = c[u] + du[j] * r;
                    p[v] = c[v] + dv[j] * r;
                    corners.insert(corners.end(), p, p + 3);
                }
                polygon(corners, s);
            }
        }
    }

    // The light lists, as a frame sets them up.
    void setUpLights() {
        ASSERT_EQ(shadingHooks().setupGlobalRTLL(renderer_), 0);
        ASSERT_EQ(ourTraverse(
                      renderer_, renderer_->rootInstance,
                      [](Renderer* r, InstMarker* i, void*) {
                          return shadingHooks().setupInstRTLL(r, i);
                      },
                      nullptr),
                  0);
    }

    // The faces of the root's casters by kind, through the shadow pass.
    ZvStatus volumes(std::vector<Face> (&kinds)[VOLUME_FACE_KINDS], float h = 64000.0f) {
        setUpLights();
        CasterSet casters{};
        for (InstPrimEntry* e = renderer_->rootInstance->prims; e != nullptr; e = e->next)
            EXPECT_EQ(addCaster(&casters, e->prim), 0);
        VolumeFaces faces[VOLUME_FACE_KINDS];
        const ZvStatus status =
            ZqShadows(renderer_, renderer_->rootInstance, &casters, kNear, h, faces);
        for (int k = 0; k < VOLUME_FACE_KINDS; ++k) {
            kinds[k] = read(faces[k].polygons, faces[k].descriptions);
            EXPECT_EQ(faces[k].polygons == nullptr, kinds[k].empty()) << k;
            releaseVolumeFaces(&faces[k]);
        }
        releaseCasters(&casters);
        return status;
    }

    std::vector<Face> read(const PolyList* list, ProcList* texts) {
        std::vector<Face> out;
        if (list == nullptr) return out;
        for (int32_t i = 0; i < list->polygonCount; ++i) {
            const PolyListPoly& p = list->polygons[i];
            Face f;
            for (int32_t k = 0; k < p.vertexCount; ++k) {
                const float* v = list->vertices + 3 * (p.first + k);
                f.corners.push_back({v[0], v[1], v[2]});
            }
            int32_t needs = 0;
            Proc* proc = nullptr;
            EXPECT_EQ(
                shadingHooks().getGroupProc(texts, &renderer_->globals, p.attribute, &needs, &proc),
                0);
            EXPECT_EQ(spanShadingHooks().shadowFace(proc, &f.light, &f.backface, f.color.data()),
                      0);
            out.push_back(f);
        }
        return out;
    }

    // The faces of every volume instance under the root, in the order they
    // were added.
    std::vector<Face> volumeInstanceFaces(int32_t* instances = nullptr) {
        std::vector<Face> out;
        int32_t n = 0;
        for (InstMarker* i = renderer_->rootInstance->firstChild; i != nullptr;
             i = i->nextSibling) {
            if (i->prims == nullptr || (i->prims->prim->flags & PRIM_SHADOW_FACE) == 0) continue;
            ++n;
            const auto* data = static_cast<const OldIfaceData*>(i->prims->prim->data);
            const std::vector<Face> faces =
                read(static_cast<const PolyList*>(data->geometry), i->surfaceList);
            out.insert(out.begin(), faces.begin(), faces.end());
        }
        if (instances != nullptr) *instances = n;
        return out;
    }

    // The pixel at camera-space (x, y) on the plane z.
    const unsigned char* pixelAt(float x, float y, float z) const {
        const int px = int(std::floor((x / z + 1.0f) * kSize / 2));
        const int py = int(std::floor((1.0f - y / z) * kSize / 2));
        return shadow_scene::picture().rows[size_t(py)].data() + 4 * px;
    }

    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};

bool allOnPlane(const Face& f, float z) {
    return std::all_of(f.corners.begin(), f.corners.end(),
                       [z](const std::array<float, 3>& c) { return c[2] == z; });
}

const std::array<float, 4> kGrey = {0.5f, 0.5f, 0.5f, 1.0f};
const char* kOneSided = "diffuse color=1,1,1,1 ka=0 kd=1 twosided=0";
const char* kEyeSideLight = "local position=100,100,0 flags=1 color=1,1,1";

TEST_F(ShadowVolumeFrameTest, AClosedOneSidedCubeGivesThreeCapsAndSixSides) {
    open({kOneSided}, {kEyeSideLight});
    const float centre[3] = {0, 0, 55};
    cube(centre, 5, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    EXPECT_EQ(kinds[VOLUME_LIGHT_FACING].size(), 3u);
    EXPECT_EQ(kinds[VOLUME_NEAR_CAPS].size(), 0u);
    ASSERT_EQ(kinds[VOLUME_SIDES].size(), 6u);
    // Each side quad runs from an edge of the cube out to the cube of half
    // side 64000, away from the light.
    const float light[3] = {100, 100, 0};
    for (const Face& f : kinds[VOLUME_SIDES]) {
        ASSERT_EQ(f.corners.size(), 4u);
        int far = 0;
        for (const auto& c : f.corners) {
            const float extent = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
            if (extent < 10.0f + 55.0f) continue;
            EXPECT_FLOAT_EQ(extent, 64000.0f);
            ++far;
        }
        EXPECT_EQ(far, 2);
        // The near corners are the cube's; the far ones lie beyond them
        // seen from the light, so no quad folds back over its edge.
        for (int k = 0; k < 4; ++k) {
            const auto& p = f.corners[size_t(k)];
            const float dx = p[0] - light[0], dy = p[1] - light[1], dz = p[2] - light[2];
            EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 50.0f);
        }
    }
    for (const Face& f : kinds[VOLUME_LIGHT_FACING]) {
        EXPECT_EQ(f.light, 0);
        EXPECT_EQ(f.color, kGrey);
    }
    // Seen from the eye at the origin, the -z face looks towards it and the
    // +x and +y faces away.
    int32_t away = 0;
    for (const Face& f : kinds[VOLUME_LIGHT_FACING])
        away += f.backface;
    EXPECT_EQ(away, 2);
}

TEST_F(ShadowVolumeFrameTest, ALightBeyondTheCasterCapsTheVolumeOnTheNearPlane) {
    // The light stands behind the caster as the eye sees it, so the volume
    // comes back towards the eye and through the near plane.
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {"local position=0,0,100 flags=1 color=1,1,1"});
    square(0, 0, 50, 10, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    EXPECT_EQ(kinds[VOLUME_LIGHT_FACING].size(), 1u);
    EXPECT_EQ(kinds[VOLUME_SIDES].size(), 4u);
    ASSERT_EQ(kinds[VOLUME_NEAR_CAPS].size(), 1u);
    const Face& cap = kinds[VOLUME_NEAR_CAPS][0];
    EXPECT_TRUE(allOnPlane(cap, kNear));
    // The cap is the square carried along the light's rays to z = 1: from
    // (+-10, +-10, 50) away from (0, 0, 100) to half side 10 x 99 / 50.
    for (const auto& c : cap.corners) {
        EXPECT_NEAR(std::fabs(c[0]), 19.8f, 1e-3f);
        EXPECT_NEAR(std::fabs(c[1]), 19.8f, 1e-3f);
    }
}

TEST_F(ShadowVolumeFrameTest, AManySidedCasterIsCappedToo) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {"local position=0,0,100 flags=1 color=1,1,1"});
    // A disk of 40 vertices, wound like the squares.
    Vec disk;
    for (int k = 0; k < 40; ++k) {
        const double a = -2.0 * 3.141592653589793 * k / 40;
        disk.insert(disk.end(), {float(10 * std::cos(a)), float(10 * std::sin(a)), 50.0f});
    }
    polygon(disk, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    EXPECT_EQ(kinds[VOLUME_SIDES].size(), 40u);
    ASSERT_EQ(kinds[VOLUME_NEAR_CAPS].size(), 1u);
    EXPECT_EQ(kinds[VOLUME_NEAR_CAPS][0].corners.size(), 40u);
    EXPECT_TRUE(allOnPlane(kinds[VOLUME_NEAR_CAPS][0], kNear));
}

TEST_F(ShadowVolumeFrameTest, OpaqueAndTranslucentCastersGetTheirOwnColours) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1", "diffuse color=1,0,0,0.5 ka=0 kd=1",
          "diffuse color=0,1,0,1 ka=0 kd=1"},
         {kEyeSideLight});
    square(-20, 0, 50, 5, 0); // opaque
    square(20, 0, 50, 5, 1);  // translucent
    square(0, 20, 50, 5, 2);  // opaque too
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    ASSERT_EQ(kinds[VOLUME_LIGHT_FACING].size(), 3u);
    // The two opaque squares share the grey; the translucent one keeps its
    // alpha.
    int32_t grey = 0, translucent = 0;
    for (const Face& f : kinds[VOLUME_LIGHT_FACING]) {
        grey += f.color == kGrey ? 1 : 0;
        translucent += f.color[3] == 0.5f ? 1 : 0;
    }
    EXPECT_EQ(grey, 2);
    EXPECT_EQ(translucent, 1);
}

TEST_F(ShadowVolumeFrameTest, TwoVolumeLightsDoubleTheCapsEachNamingItsLight) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"},
         {kEyeSideLight, "ambient color=0.1,0.1,0.1", "local position=-100,0,0 flags=1"});
    square(0, 0, 50, 5, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    ASSERT_EQ(kinds[VOLUME_LIGHT_FACING].size(), 2u);
    std::vector<int32_t> lights;
    for (const Face& f : kinds[VOLUME_LIGHT_FACING])
        lights.push_back(f.light);
    std::sort(lights.begin(), lights.end());
    // The ambient light casts nothing; the two local lights are entries 0
    // and 2 of the set.
    EXPECT_EQ(lights, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(kinds[VOLUME_SIDES].size(), 8u);
}

TEST_F(ShadowVolumeFrameTest, ATwoVertexCasterIsReportedAndSkipped) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {kEyeSideLight});
    polygon({0, 0, 50, 5, 0, 50}, 0);
    square(0, 0, 50, 5, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    EXPECT_EQ(kinds[VOLUME_LIGHT_FACING].size(), 1u);
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0], SHADOW_ERROR | DEGENERATE_GEOMETRY);
}

TEST_F(ShadowVolumeFrameTest, InstancesWithoutVolumeLightsOrCastersBuildNothing) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {"local position=100,100,0 color=1,1,1"});
    square(0, 0, 50, 5, 0);
    std::vector<Face> kinds[VOLUME_FACE_KINDS];
    ASSERT_EQ(volumes(kinds), 0);
    for (const auto& k : kinds)
        EXPECT_TRUE(k.empty());
    VolumeFaces faces[VOLUME_FACE_KINDS];
    EXPECT_EQ(ZqShadows(renderer_, nullptr, nullptr, kNear, 64000.0f, faces), FAILURE);
}

TEST_F(ShadowVolumeFrameTest, VolumeInstancesJoinTheRootAndCastNothing) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {kEyeSideLight});
    square(0, 0, 50, 5, 0);
    setUpLights();
    ASSERT_EQ(instShadows(renderer_, renderer_->rootInstance), 0);
    int32_t instances = 0;
    const std::vector<Face> faces = volumeInstanceFaces(&instances);
    // The light-facing square and its four sides; no near-plane cap.
    EXPECT_EQ(instances, 2);
    EXPECT_EQ(faces.size(), 5u);
    // A small scene still extrudes to the cube of half side 64000.
    float extent = 0.0f;
    for (const Face& f : faces)
        for (const auto& c : f.corners)
            extent = std::max({extent, std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
    EXPECT_FLOAT_EQ(extent, 64000.0f);
    // Asked again, the volume instances themselves give nothing.
    for (InstMarker* i = renderer_->rootInstance->firstChild; i != nullptr; i = i->nextSibling)
        ASSERT_EQ(instShadows(renderer_, i), 0);
    volumeInstanceFaces(&instances);
    EXPECT_EQ(instances, 2);
}

TEST_F(ShadowVolumeFrameTest, PrimitivesMarkedWithoutVolumesCastNothing) {
    open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {kEyeSideLight});
    polygon({-5, -5, 50, -5, 5, 50, 5, 5, 50, 5, -5, 50}, 0, PRIM_NO_SHADOW_VOLUME);
    setUpLights();
    ASSERT_EQ(instShadows(renderer_, renderer_->rootInstance), 0);
    int32_t instances = 0;
    volumeInstanceFaces(&instances);
    EXPECT_EQ(instances, 0);
}

TEST_F(ShadowVolumeFrameTest, TheEyeInsideAVolumeStillSeesTheFloorInShadow) {
    // The caster stands behind the eye with the light behind it: the eye
    // is inside the volume, which the near-plane cap closes. The caster is
    // given directly, or in a pushed instance whose matrix moves it there.
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "in a moved instance" : "in the root");
        open({"diffuse color=1,1,1,1 ka=0 kd=1"}, {"local position=0,0,-20 flags=1 color=1,1,1"});
        if (pushed) {
            ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
            float move[16];
            matIdentity(move);
            move[14] = -30.0f;
            ASSERT_EQ(renderer_->setMatrix(renderer_, move), 0);
            square(0, 0, 20, 5, 0);
            ASSERT_EQ(renderer_->popAttributes(renderer_), 0);
        } else {
            square(0, 0, -10, 5, 0);
        }
        square(0, 0, 100, 100, 0); // the floor
        ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
        // The shadow on the floor has half side 5 x 120 / 10 = 60.
        for (const float x : {0.0f, -40.0f, 40.0f})
            for (const float y : {0.0f, -40.0f, 40.0f})
                EXPECT_EQ(pixelAt(x, y, 100)[0], 0) << x << "," << y;
        for (const float x : {-85.0f, 85.0f}) {
            EXPECT_GT(pixelAt(x, 0, 100)[0], 40) << x;
            EXPECT_GT(pixelAt(0, x, 100)[0], 40) << x;
        }
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

TEST_F(ShadowVolumeFrameTest, TheLinkedModulesFillTheirHooks) {
    EXPECT_EQ(spanShadingHooks().instShadows, &instShadows);
    // The stand-in puts every corner at the origin.
    open({"diffuse"}, {kEyeSideLight});
    float corners[8][3];
    shadowVolumeHooks().viewCorners(&renderer_->camera, renderer_->outputSpec, corners);
    EXPECT_FLOAT_EQ(corners[7][2], 1000.0f);
}

} // namespace
