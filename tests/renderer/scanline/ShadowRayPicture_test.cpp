// A whole frame with shadow rays: a floor under a square occluder lit by a
// local light off to one side, rendered by the scanline renderer with ray
// tracing on. Floor pixels well inside the shadow the geometry casts are
// black and those well outside it are lit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputSpec.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/CountedMemoryTest.h"
#include "tests/renderer/scanline/PictureFixture.h"

namespace {

constexpr int16_t kSize = 64;
constexpr float kView = 16.0f; // world units across: 4 pixels a unit

struct Picture {
    std::vector<unsigned char> row;
    unsigned char* rowPointer = nullptr;
    std::vector<std::vector<unsigned char>> rows;
};

Picture& picture() {
    static Picture p;
    return p;
}

int32_t keepRow(OutputSpec*, int32_t row, int32_t /*total*/) {
    Picture& p = picture();
    if (row >= 1 && row <= static_cast<int32_t>(p.rows.size()))
        p.rows[static_cast<size_t>(row - 1)] = p.row;
    std::fill(p.row.begin(), p.row.end(), 0);
    return 0;
}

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

    void square(float x0, float y0, float x1, float y1, float z, int16_t s) {
        pics::addSquare(context_, renderer_, x0, y0, x1, y1, z, s);
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};

TEST_F(ShadowRayPictureTest, TheFloorIsDarkWhereTheOccluderHidesTheLight) {
    Picture& p = picture();
    p = Picture{};
    p.row.assign(size_t(kSize) * 4, 0);
    p.rowPointer = p.row.data();
    p.rows.assign(size_t(kSize), std::vector<unsigned char>(size_t(kSize) * 4, 0));
    spec_.width = kSize;
    spec_.height = kSize;
    spec_.pixelAspectX = 1.0f;
    spec_.pixelAspectY = 1.0f;
    spec_.outputMode = 1;
    spec_.edgeSubsamples = 1;
    spec_.rowBuffer = &p.rowPointer;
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
    square(-8, -8, 8, 8, 0.0f, 0);  // the floor
    square(-2, -2, 2, 2, -5.0f, 1); // the occluder, 5 in front of it
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);

    // The occluder's shadow on the floor: x from 10 + (-2 - 10) x 4/3 = -6
    // to 10 + (2 - 10) x 4/3 = -2/3, y within +-8/3; the occluder itself
    // covers |x|, |y| < 2 of the picture.
    auto shadowed = [](float x, float y) {
        return x > -6.0f && x < -2.0f / 3.0f && std::fabs(y) < 8.0f / 3.0f;
    };
    auto distanceToOutline = [](float x, float y) {
        const float dx = std::fmin(std::fabs(x + 6.0f), std::fabs(x + 2.0f / 3.0f));
        const float dy = std::fabs(std::fabs(y) - 8.0f / 3.0f);
        const bool insideX = x > -6.0f && x < -2.0f / 3.0f;
        const bool insideY = std::fabs(y) < 8.0f / 3.0f;
        if (insideX && insideY) return std::fmin(dx, dy);
        if (insideX) return dy;
        if (insideY) return dx;
        return std::sqrt(dx * dx + dy * dy);
    };
    int checkedDark = 0, checkedLit = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const float x = (float(px) + 0.5f) / 4.0f - 8.0f;
            const float y = 8.0f - (float(py) + 0.5f) / 4.0f;         // row 0 at the top
            if (std::fabs(x) < 2.5f && std::fabs(y) < 2.5f) continue; // the occluder
            if (distanceToOutline(x, y) * 4.0f <= 4.0f) continue;     // near the outline
            const unsigned char* c = p.rows[size_t(py)].data() + 4 * px;
            if (shadowed(x, y)) {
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
