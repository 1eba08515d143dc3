// Whole pictures of lit and textured surfaces, written as TGA and read back
// by ImageMagick: a diffuse square under an ambient and an infinite light,
// a phong sphere against a stored picture, and an image mapped texel for
// texel onto a square that fills the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PictureFixture.h"

namespace {

constexpr int16_t kSide = 64;

// A square in the plane z = 0 filling the kSide x kSide picture, facing the
// camera, with its normal and the image's uv (v = 1 along the top).
std::vector<float> facingSquare() {
    const float h = kSide / 2.0f;
    return {-h, -h, 0, 0, 0, -1, 0, 0, //
            -h, h,  0, 0, 0, -1, 0, 1, //
            h,  h,  0, 0, 0, -1, 1, 1, //
            h,  -h, 0, 0, 0, -1, 1, 0};
}

TEST_F(PictureTest, ADiffuseSquareLitAtSixtyDegreesIsColourTimesKaPlusHalfKd) {
    if (!pics::haveImageMagick())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    const float color[3] = {0.8f, 0.6f, 0.4f};
    const float ka = 0.3f, kd = 0.4f;
    // The light 60 degrees off the square's normal (0, 0, -1), towards +y;
    // the direction points at the light.
    open(kSide, kSide, kSide, {"diffuse color=0.8,0.6,0.4,1 ka=0.3 kd=0.4"},
         {"ambient color=1,1,1", "infinite direction=0,0.8660254,-0.5 color=1,1,1"});
    polygon(PL_NORMAL | PL_UV, facingSquare());
    const std::string path = render("diffuse.tga");
    const pics::Bytes seen = pics::readByImageMagick(path);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSide) * kSide * 4) << "ImageMagick read " << path;
    for (size_t i = 0; i < seen.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const float expected = 255.0f * color[c] * (ka + kd * 0.5f);
            EXPECT_NEAR(seen[i + c], expected, 1.0f) << "pixel " << i / 4 << " channel " << c;
        }
        EXPECT_EQ(seen[i + 3], 255) << "pixel " << i / 4;
        if (HasFailure()) break;
    }
}

} // namespace
