// A whole frame with shadow rays: a floor under a square occluder lit by a
// local light off to one side, rendered by the scanline renderer with ray
// tracing on. Floor pixels well inside the shadow the geometry casts are
// black and those well outside it are lit.
#include <gtest/gtest.h>

#include <cmath>

#include "ShadowScene.h"
#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using namespace shadow_scene;

class ShadowRayPictureTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        camera_ = newDefaultCamera();
        ASSERT_NE(camera_, nullptr);
        takeObject(&camera_->header);
    }
    void TearDown() override {
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        releaseObject(&camera_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};

TEST_F(ShadowRayPictureTest, TheFloorIsDarkWhereTheOccluderHidesTheLight) {
    spec_ = frame();
    camera_->type = 1; // looking along +z
    camera_->viewSize = kView;
    ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, camera_,
                             nullptr, "flags=16"),
              0);
    takeObject(&renderer_->header);
    renderer_->flags |= 0x8; // shadow rays
    renderer_->lineDone = keepRow;
    const char* surfaces[] = {"diffuse color=1,1,1,1 ka=0 kd=1", "flat color=0,0,1,1"};
    const int16_t starts[] = {0, 1};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, surfaces, 2, starts, 2), 0);
    // The light stands 20 in front of the floor and 10 to the right.
    const char* lights[] = {"local position=10,0,-20 flags=32 color=1,1,1"};
    const int16_t lightStarts[] = {0};
    ASSERT_EQ(renderer_->setLights(renderer_, lights, 1, lightStarts, 1), 0);
    addScene(context_, renderer_);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);

    const Picture& p = picture();
    int checkedDark = 0, checkedLit = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const float x = pixelX(px), y = pixelY(py);
            if (std::fabs(x) < 2.5f && std::fabs(y) < 2.5f) continue; // the occluder
            if (distanceToOutline(x, y) * 4.0f <= 4.0f) continue;     // near the outline
            const unsigned char* c = p.rows[size_t(py)].data() + 4 * px;
            if (inShadow(x, y)) {
                EXPECT_EQ(c[0], 0) << px << "," << py;
                ++checkedDark;
            } else {
                EXPECT_GT(c[0], 40) << px << "," << py;
                ++checkedLit;
            }
        }
    }
    EXPECT_GT(checkedDark, 0);
    EXPECT_GT(checkedLit, 0);
}

} // namespace
