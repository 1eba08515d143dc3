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
// camera, with its normal and uv (v = 1 along the top), v moved by vShift.
std::vector<float> facingSquare(float vShift = 0.0f) {
    const float h = kSide / 2.0f;
    const float v0 = vShift, v1 = 1.0f + vShift;
    return {-h, -h, 0, 0, 0, -1, 0, v0, //
            -h, h,  0, 0, 0, -1, 0, v1, //
            h,  h,  0, 0, 0, -1, 1, v1, //
            h,  -h, 0, 0, 0, -1, 1, v0};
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

// A sphere about the origin as a triangle mesh with its unit normals:
// stacks from the top pole down, slices round the y axis; reversed winds
// every triangle the other way.
void sphere(float radius, int32_t stacks, int32_t slices, std::vector<float>* vertices,
            std::vector<int32_t>* indices, bool reversed = false) {
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i <= stacks; ++i) {
        const double theta = pi * i / stacks;
        for (int32_t j = 0; j <= slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            const float n[3] = {static_cast<float>(std::sin(theta) * std::cos(phi)),
                                static_cast<float>(std::cos(theta)),
                                static_cast<float>(std::sin(theta) * std::sin(phi))};
            vertices->insert(vertices->end(),
                             {radius * n[0], radius * n[1], radius * n[2], n[0], n[1], n[2]});
        }
    }
    for (int32_t i = 0; i < stacks; ++i)
        for (int32_t j = 0; j < slices; ++j) {
            const int32_t a = i * (slices + 1) + j, b = a + slices + 1;
            if (reversed)
                indices->insert(indices->end(), {a, b, a + 1, a + 1, b, b + 1});
            else
                indices->insert(indices->end(), {a, a + 1, b, a + 1, b + 1, b});
        }
}

// A phong sphere under an ambient and an infinite light up, left and in
// front, held against the stored picture of the same scene.
TEST_F(PictureTest, APhongSphereMatchesItsStoredPictureWithinTwo) {
    if (!pics::haveImageMagick())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    open(kSide, kSide, kSide, {"phong color=0.2,0.5,0.9,1"},
         {"ambient color=1,1,1", "infinite direction=-1,1,-1 color=1,1,1"});
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    sphere(28.0f, 24, 48, &vertices, &indices);
    mesh(vertices, indices);
    const std::string path = render("phong_sphere.tga", "compress=1");
    const std::string stored = std::string(QUILO_TEST_DATA_DIR) + "/phong_sphere.tga";
    const double peak = pics::peakDifference(stored, path);
    EXPECT_GE(peak, 0.0) << "ImageMagick compared " << path;
    EXPECT_LE(peak, 2.0) << path;
}

// The scan samples pixel centres along a line but each line at its lower
// edge (line l at y = l.0), where a point sample would fall on the boundary
// between two texel rows; moving v by half a texel puts every sample on a
// texel's centre.
TEST_F(PictureTest, AnImageMappedTexelForTexelOntoASquareFillingThePictureRendersToItsPixels) {
    if (!pics::haveImageMagick())
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    const std::string image = std::string(QUILO_TEST_DATA_DIR) + "/texture64.tga";
    const std::string texture = "texture name=" + image + " sampletype=1";
    open(kSide, kSide, kSide, {"flat color@1", texture.c_str()}, {});
    polygon(PL_NORMAL | PL_UV, facingSquare(0.5f / kSide));
    const std::string path = render("mapped.tga");
    EXPECT_EQ(pics::differingPixels(image, path), 0) << "ImageMagick compared " << path;
}

// Wound the other way, the sphere's triangles meet on the equator's line at
// slivers a few 1/65536 wide, and the edge that takes over a sliver's left
// end can lie in the band before the sliver's right edge: no pixel inside the
// outline may be left to the background, in either winding.
TEST_F(PictureTest, ASphereInEitherWindingLeavesNoBackgroundInsideItsOutline) {
    for (const bool reversed : {false, true}) {
        open(kSide, kSide, kSide, {"diffuse color=0.2,0.5,0.9,1"},
             {"ambient color=1,1,1", "infinite direction=-1,1,-1 color=1,1,1"});
        std::vector<float> vertices;
        std::vector<int32_t> indices;
        sphere(28.0f, 24, 48, &vertices, &indices, reversed);
        mesh(vertices, indices);
        render(reversed ? "sphere_reversed.tga" : "sphere.tga");
        const pics::Picture& p = pics::picture();
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
                if (dx * dx + dy * dy > 26.0 * 26.0) continue;
                EXPECT_NE(p.rgba[(static_cast<size_t>(y) * kSide + x) * 4 + 3], 0)
                    << (reversed ? "reversed" : "forward") << " winding, pixel " << x << ", " << y;
            }
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

// The same triangles as one mesh and as polygons of their own give the same
// picture: a tilted grid whose cells run off the picture's sides, lie wholly
// outside it, and reach in front of the near plane (the world plane
// z = -16000 of the default camera), so the mesh's screen extents meet
// every view class and the clipped case.
TEST_F(PictureTest, AMeshDrawsWhatItsTrianglesDrawAsPolygons) {
    constexpr int32_t kCells = 8;
    const float normalY = 8.0f / std::sqrt(65.0f), normalZ = -1.0f / std::sqrt(65.0f);
    std::vector<float> vertices;
    for (int32_t i = 0; i <= kCells; ++i)
        for (int32_t j = 0; j <= kCells; ++j) {
            const float x = -60.0f + 120.0f * j / kCells, y = -50.0f + 100.0f * i / kCells;
            vertices.insert(vertices.end(), {x, y, -16050.0f + 8.0f * y, 0.0f, normalY, normalZ});
        }
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < kCells; ++i)
        for (int32_t j = 0; j < kCells; ++j) {
            const int32_t a = i * (kCells + 1) + j, b = a + kCells + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    const auto openLit = [this] {
        open(kSide, kSide, kSide, {"diffuse color=0.2,0.5,0.9,1"},
             {"ambient color=1,1,1", "infinite direction=-1,1,-1 color=1,1,1"});
    };

    openLit();
    mesh(vertices, indices);
    render("grid_mesh.tga");
    const pics::Bytes asMesh = pics::picture().rgba;
    releaseObject(&renderer_->header);
    renderer_ = nullptr;

    openLit();
    for (size_t t = 0; t < indices.size(); t += 3) {
        std::vector<float> corners;
        for (size_t k = 0; k < 3; ++k) {
            const float* v = &vertices[static_cast<size_t>(indices[t + k]) * 6];
            corners.insert(corners.end(), v, v + 6);
        }
        polygon(PL_NORMAL, corners);
    }
    render("grid_polygons.tga");
    const pics::Bytes& asPolygons = pics::picture().rgba;

    size_t covered = 0;
    for (size_t i = 3; i < asMesh.size(); i += 4)
        covered += asMesh[i] != 0 ? 1 : 0;
    // The part behind the near plane shows, the part in front of it does not.
    EXPECT_GT(covered, 0u);
    EXPECT_LT(covered, asMesh.size() / 4);
    EXPECT_TRUE(asMesh == asPolygons);
}

} // namespace
