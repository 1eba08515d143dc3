// Whole frames of the adaptive modes 6 to 8 with a stack of two surfaces: a
// half-transparent flat square in front of a lit diffuse one whose normals
// turn across it. Every grid point under the front square shades both, one
// after the other, so the two surfaces' procedures and value layouts (the
// back one carries normals, the front one none) take turns point by point;
// the front square reaches the top left corner, so the frame's first point
// shades the flat one first. The frame without the front square gives the
// back colour at the same sample positions.
#include <gtest/gtest.h>

#include <vector>

#include "PictureFixture.h"

namespace {

constexpr int16_t kSide = 16;

// The square z = 0 filling the picture, facing the camera, its normals
// turning from (-1, 0, -0.5) on the left to (1, 0, -0.5) on the right.
std::vector<float> turningSquare() {
    const float h = kSide / 2.0f;
    return {-h, -h, 0, -1, 0, -0.5f, //
            -h, h,  0, -1, 0, -0.5f, //
            h,  h,  0, 1,  0, -0.5f, //
            h,  -h, 0, 1,  0, -0.5f};
}

class AdaptivePictureTest : public PictureTest {
  protected:
    // The frame's bytes, with or without the front square.
    pics::Bytes frame(int16_t mode, bool front) {
        const char* surfaces[] = {"diffuse color=0,0,1,1 ka=0 kd=1", "flat color=1,1,1,0.5"};
        // A negative tolerance fails every contrast test: both frames shade
        // every point anew, at the same positions.
        open(kSide, kSide, kSide, {surfaces[0]}, {"infinite direction=0,0,-1 color=1,1,1"}, mode,
             "aaaContrastTolerance=-1");
        // Two groups, one surface each: a square's attribute picks its group.
        const int16_t starts[] = {0, 1};
        EXPECT_EQ(renderer_->setSurfaces(renderer_, surfaces, 2, starts, 2), 0);
        polygon(PL_NORMAL, turningSquare());
        if (front) pics::addSquare(context_, renderer_, -8, -4, 4, 8, -1.0f, 1);
        EXPECT_EQ(renderFrame(renderer_, nullptr), 0) << mode;
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
        return pics::picture().rgba;
    }
};

TEST_F(AdaptivePictureTest, HalfTransparentWhiteOverALitSquareIsTheirMix) {
    for (int16_t mode = 6; mode <= 8; ++mode) {
        const pics::Bytes back = frame(mode, false);
        const pics::Bytes mixed = frame(mode, true);
        ASSERT_EQ(mixed.size(), back.size());
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
                // The front square covers columns 0 to 11 and rows 0 to 11.
                const bool under = x >= 1 && x < 10 && y >= 1 && y < 10;
                const bool beside = x > 13 || y > 13;
                if (beside) {
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(mixed[i + c], back[i + c]) << mode << ": " << x << "," << y;
                } else if (under) {
                    EXPECT_NEAR(mixed[i], 127, 1) << mode << ": " << x << "," << y;
                    EXPECT_NEAR(mixed[i + 1], 127, 1) << mode << ": " << x << "," << y;
                    EXPECT_NEAR(mixed[i + 2], 127.5 + back[i + 2] / 2.0, 1.0)
                        << mode << ": " << x << "," << y;
                    EXPECT_EQ(mixed[i + 3], 255) << mode << ": " << x << "," << y;
                }
            }
        // The back square's shading turns with its normals.
        EXPECT_LT(back[(14 * kSide + 1) * 4 + 2] + 40, back[(14 * kSide + 8) * 4 + 2]) << mode;
    }
}

} // namespace
