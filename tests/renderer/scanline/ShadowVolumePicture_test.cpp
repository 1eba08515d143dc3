// Whole frames with shadow volumes: a floor under a square occluder, and
// under a sphere, lit by a local light off to one side, rendered once with
// shadow volumes and once with shadow rays. Both darken the floor where the
// geometry hides the light, leave the occluder itself lit, and agree
// everywhere but a one-pixel band along the shadow's outline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ShadowScene.h"
#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SpherePrim.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using namespace shadow_scene;

// How the light is shadowed.
struct ShadowKind {
    const char* options; // the renderer's option text
    int16_t extraFlags;  // renderer flags set after construction
    const char* light;   // the light's description
};

const ShadowKind kVolumes = {"flags=2", 0, "local position=10,0,-20 flags=1 color=1,1,1"};
const ShadowKind kRays = {"flags=16", 0x8, "local position=10,0,-20 flags=32 color=1,1,1"};

class ShadowVolumePictureTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
    }
    void TearDown() override {
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    // A sphere of radius r around c, finely tessellated, shaded by surface s.
    void sphere(Renderer* r, const float* c, float radius, int16_t s) {
        SphereData d{};
        std::memcpy(d.centre, c, sizeof d.centre);
        d.radius = radius;
        d.pole[1] = 1;
        d.seam[0] = 1;
        d.attribute = s;
        d.tessLayout = 1;
        d.tessLevel = 32;
        void* data = nullptr;
        ASSERT_EQ(createPrimData(context_, PRIM_SPHERE, &d, &data), 0);
        Prim* prim = nullptr;
        ASSERT_EQ(createPrim(context_, &prim, data, PRIM_SPHERE), 0);
        prim->flags |= PRIM_RENDERER_MADE;
        const float box[6] = {c[0] - radius, c[1] - radius, c[2] - radius,
                              c[0] + radius, c[1] + radius, c[2] + radius};
        ASSERT_EQ(r->addPrim(r, prim, box), 0);
    }

    // The floor at z = 0 and a 4 x 4 occluder 5 in front of it (or a
    // sphere of radius 2 there), seen along +z by an orthographic camera.
    Rows render(const ShadowKind& kind, bool withSphere = false) {
        OutputSpec outSpec = frame();
        Camera* camera = newDefaultCamera();
        EXPECT_NE(camera, nullptr);
        if (camera == nullptr) return {};
        takeObject(&camera->header);
        camera->type = 1;
        camera->viewSize = kView;
        Renderer* r = nullptr;
        EXPECT_EQ(createRenderer(context_, RENDERER_SCANLINE, &r, nullptr, &outSpec, camera,
                                 nullptr, kind.options),
                  0);
        releaseObject(&camera->header);
        if (r == nullptr) return {};
        takeObject(&r->header);
        r->flags = static_cast<int16_t>(r->flags | kind.extraFlags);
        r->lineDone = keepRow;
        const char* surfaces[] = {"diffuse color=1,1,1,1 ka=0 kd=1",
                                  "diffuse color=0,0,1,1 ka=0 kd=1"};
        const int16_t starts[] = {0, 1};
        EXPECT_EQ(r->setSurfaces(r, surfaces, 2, starts, 2), 0);
        const char* lights[] = {kind.light};
        const int16_t lightStarts[] = {0};
        EXPECT_EQ(r->setLights(r, lights, 1, lightStarts, 1), 0);
        if (withSphere) {
            addSquare(context_, r, -8, -8, 8, 8, 0.0f, 0); // the floor
            const float centre[3] = {0, 0, -5};
            sphere(r, centre, 2, 1);
        } else {
            addScene(context_, r);
        }
        EXPECT_EQ(renderFrame(r, nullptr), 0);
        releaseObject(&r->header);
        return picture().rows;
    }

    LibContext* context_ = nullptr;
};

TEST_F(ShadowVolumePictureTest, VolumesDarkenTheFloorWhereRaysDo) {
    const Rows volumes = render(kVolumes);
    const Rows rays = render(kRays);
    ASSERT_EQ(volumes.size(), size_t(kSize));
    ASSERT_EQ(rays.size(), size_t(kSize));
    int dark = 0, lit = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const float x = pixelX(px), y = pixelY(py);
            const unsigned char* v = volumes[size_t(py)].data() + 4 * px;
            const unsigned char* t = rays[size_t(py)].data() + 4 * px;
            // One pixel either side of the outline may differ.
            if (distanceToOutline(x, y) * 4.0f > 1.0f) {
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(int(v[c]), int(t[c]), 1) << px << "," << py << " channel " << c;
            }
            // The occluder is lit: its own cap, in its plane, does not
            // shadow it.
            if (std::fabs(x) < 1.75f && std::fabs(y) < 1.75f) {
                EXPECT_GT(v[2], 40) << px << "," << py;
                continue;
            }
            if (std::fabs(x) < 2.25f && std::fabs(y) < 2.25f) continue; // its outline
            if (distanceToOutline(x, y) * 4.0f <= 1.0f) continue;
            if (inShadow(x, y)) {
                EXPECT_EQ(v[0], 0) << px << "," << py;
                ++dark;
            } else {
                EXPECT_GT(v[0], 40) << px << "," << py;
                ++lit;
            }
        }
    }
    EXPECT_GT(dark, 0);
    EXPECT_GT(lit, 0);
}

// Whether a pixel lies within one pixel of a change of brightness.
bool nearAnEdge(const Rows& rows, int px, int py) {
    const int own = rows[size_t(py)][size_t(4 * px)];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = px + dx, y = py + dy;
            if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
            if (std::abs(int(rows[size_t(y)][size_t(4 * x)]) - own) > 20) return true;
        }
    return false;
}

TEST_F(ShadowVolumePictureTest, ASpheresVolumesAndRaysAgreeOutsideTheOutline) {
    const Rows volumes = render(kVolumes, true);
    const Rows rays = render(kRays, true);
    ASSERT_EQ(volumes.size(), size_t(kSize));
    ASSERT_EQ(rays.size(), size_t(kSize));
    int dark = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const unsigned char* v = volumes[size_t(py)].data() + 4 * px;
            const unsigned char* t = rays[size_t(py)].data() + 4 * px;
            // The floor only: the sphere's own seams shade a little apart
            // when the layered walk (taken whenever volumes are on)
            // composites the polygon behind a partly covered pixel.
            const float x = pixelX(px), y = pixelY(py);
            if (x * x + y * y < 2.25f * 2.25f) continue;
            dark += v[0] == 0 ? 1 : 0;
            if (nearAnEdge(rays, px, py) || nearAnEdge(volumes, px, py)) continue;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int(v[c]), int(t[c]), 1) << px << "," << py << " channel " << c;
        }
    }
    // The sphere's shadow on the floor reaches out from behind it to x =
    // 10 - 12 x 4/3 = -6: a good many pixels beside the sphere.
    EXPECT_GT(dark, 40);
}

} // namespace
