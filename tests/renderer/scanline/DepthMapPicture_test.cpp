// Whole frames shadowed by depth maps, as the two passes of a shadowed
// render run them: the depth renderer writes the maps of the lights into a
// table cache that the scanline renderer's lights then read. The biases are
// at the scene's scale: a map holds the mean of the two nearest surfaces,
// here 2.5 units in front of the shadowed floor. A floor under a
// square occluder: floor pixels well inside the shadow the geometry casts are
// dark and those well outside it are lit, for a parallel, a point and a spot
// light. The point light's case is repeated with the whole set-up turned so
// that the floor lies in each of the six cube faces in turn, each with two
// up axes. With QUILO_KEEP_PICTURES set the frames are kept as TGA files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "renderer/table/TableCache.h"
#include "tests/renderer/scanline/PictureFixture.h"

namespace {

constexpr int16_t kSize = 64;
constexpr float kView = 16.0f; // world units across: 4 pixels a unit

// Where the occluder's shadow falls on the floor.
struct Shadow {
    float x0, x1, y0, y1;
    bool inside(float x, float y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
    float distanceToOutline(float x, float y) const {
        const bool inX = x > x0 && x<x1, inY = y> y0 && y < y1;
        const float dx = std::fmin(std::fabs(x - x0), std::fabs(x - x1));
        const float dy = std::fmin(std::fabs(y - y0), std::fabs(y - y1));
        if (inX && inY) return std::fmin(dx, dy);
        if (inX) return dy;
        if (inY) return dx;
        return std::sqrt(dx * dx + dy * dy);
    }
};

// A proper rotation from the picture's frame (x right, y up, z away from the
// eye) into the world: right = up x forward, as the view matrix takes them.
struct Frame {
    float right[3] = {1, 0, 0};
    float up[3] = {0, 1, 0};
    float forward[3] = {0, 0, 1};

    // The frame looking along the world axis a (sign s) with world axis b up.
    static Frame along(int a, float s, int b) {
        Frame f;
        for (int c = 0; c < 3; ++c) {
            f.forward[c] = c == a ? s : 0.0f;
            f.up[c] = c == b ? 1.0f : 0.0f;
        }
        for (int c = 0; c < 3; ++c)
            f.right[c] = f.up[(c + 1) % 3] * f.forward[(c + 2) % 3] -
                         f.up[(c + 2) % 3] * f.forward[(c + 1) % 3];
        return f;
    }
    void place(const float p[3], float w[3]) const {
        for (int c = 0; c < 3; ++c)
            w[c] = p[0] * right[c] + p[1] * up[c] + p[2] * forward[c];
    }
};

// A square at frame depth z from (x0, y0) to (x1, y1), in world space.
void addFrameSquare(LibContext* context, Renderer* r, const Frame& frame, float x0, float y0,
                    float x1, float y1, float z, int16_t s) {
    PolyData* data = makePolyData(4, 3);
    ASSERT_NE(data, nullptr);
    const float corners[4][3] = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 4; ++i) {
        float* w = data->vertices + 3 * i;
        frame.place(corners[i], w);
        for (int c = 0; c < 3; ++c) {
            box[c] = std::fmin(box[c], w[c] - 1.0f);
            box[3 + c] = std::fmax(box[3 + c], w[c] + 1.0f);
        }
    }
    data->attribute = s;
    Prim* prim = nullptr;
    ASSERT_EQ(createPrim(context, &prim, data, PRIM_POLYGON), 0);
    prim->flags |= PRIM_RENDERER_MADE;
    ASSERT_EQ(r->addPrim(r, prim, box), 0);
}

class DepthMapPictureTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        camera_ = newDefaultCamera();
        ASSERT_NE(camera_, nullptr);
        takeObject(&camera_->header);
        camera_->type = 1; // orthographic, looking along +z
        camera_->viewSize = kView;
        camera_->eye[2] = -30.0f; // near and far round the scene
        camera_->nearDist = 1.0f;
        camera_->farDist = 60.0f;
        ASSERT_EQ(newTableCache(&cache_), 0);
    }
    void TearDown() override {
        releaseObject(&camera_->header);
        destroyTableCache(cache_);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    // Turns the camera and the scene to the frame.
    void turn(const Frame& frame) {
        frame_ = frame;
        const float eye[3] = {0.0f, 0.0f, -30.0f};
        frame.place(eye, camera_->eye);
        for (int c = 0; c < 3; ++c) {
            camera_->second[c] = frame.forward[c];
            camera_->up[c] = frame.up[c];
        }
    }

    // One pass over the scene: the renderer of the type with the light.
    void pass(int32_t type, const char* light) {
        OutputSpec outSpec = pics::pictureFrame(kSize, kSize);
        Renderer* r = nullptr;
        ASSERT_EQ(createRenderer(context_, type, &r, nullptr, &outSpec, camera_, cache_, "flags=1"),
                  0);
        if (type == RENDERER_SCANLINE) r->lineDone = pics::keepRow;
        const char* surfaces[] = {"diffuse color=1,1,1,1 ka=0 kd=1", "flat color=0,0,1,1"};
        const int16_t starts[] = {0, 1};
        ASSERT_EQ(r->setSurfaces(r, surfaces, 2, starts, 2), 0);
        const int16_t lightStarts[] = {0};
        ASSERT_EQ(r->setLights(r, &light, 1, lightStarts, 1), 0);
        addFrameSquare(context_, r, frame_, -8, -8, 8, 8, 0.0f, 0);  // the floor
        addFrameSquare(context_, r, frame_, -2, -2, 2, 2, -5.0f, 1); // the occluder, 5 in front
        EXPECT_EQ(renderFrame(r, nullptr), 0);
        EXPECT_EQ(releaseObject(&r->header), 0);
    }

    // Both passes, then every floor pixel over 4 pixels from the outline.
    void expectShadow(const char* name, const char* light, const Shadow& shadow) {
        pass(RENDERER_DEPTH, light);
        pass(RENDERER_SCANLINE, light);
        const pics::Picture& p = pics::picture();
        if (std::getenv("QUILO_KEEP_PICTURES") != nullptr) {
            const std::string path = pics::scratchFile(std::string(name) + ".tga");
            EXPECT_EQ(pics::writeTga(context_, path, p.rgba, p.width, p.height), 0);
            std::printf("picture kept: %s\n", path.c_str());
        }
        int dark = 0, lit = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                const float x = (float(px) + 0.5f) / 4.0f - 8.0f;
                const float y = 8.0f - (float(py) + 0.5f) / 4.0f;         // row 0 at the top
                if (std::fabs(x) < 2.5f && std::fabs(y) < 2.5f) continue; // the occluder
                if (shadow.distanceToOutline(x, y) * 4.0f <= 4.0f) continue;
                const unsigned char* c = p.rgba.data() + (size_t(py) * kSize + px) * 4;
                if (shadow.inside(x, y)) {
                    EXPECT_LT(c[0], 20) << name << " " << px << "," << py;
                    ++dark;
                } else {
                    EXPECT_GT(c[0], 40) << name << " " << px << "," << py;
                    ++lit;
                }
            }
        }
        EXPECT_GT(dark, 0) << name;
        EXPECT_GT(lit, 0) << name;
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    TableCache* cache_ = nullptr;
    Frame frame_;
};

// A parallel light from (1, 0, -1): the shadow lies 5 units along -x.
TEST_F(DepthMapPictureTest, AnInfiniteLightsMapDarkensTheFloorBehindTheOccluder) {
    expectShadow("infinite",
                 "infinite direction=1,0,-1 flags=10 minBias=0.5 maxBias=1 sMapName=inf",
                 Shadow{-7.0f, -3.0f, -2.0f, 2.0f});
}

// A point light 20 in front of the floor and 10 to the right: the shadow
// from 10 + (-2 - 10) x 4/3 = -6 to 10 + (2 - 10) x 4/3 = -2/3, y within 8/3.
TEST_F(DepthMapPictureTest, ALocalLightsFaceMapsDarkenTheFloorBehindTheOccluder) {
    const Shadow shadow{-6.0f, -2.0f / 3.0f, -8.0f / 3.0f, 8.0f / 3.0f};
    expectShadow("local",
                 "local position=10,0,-20 flags=10 minBias=0.5 maxBias=1 sMapName0=l0 sMapName1=l1 "
                 "sMapName2=l2 "
                 "sMapName3=l3 sMapName4=l4 sMapName5=l5",
                 shadow);
    expectShadow("spot",
                 "spot position=10,0,-20 direction=-10,0,20 inner=100 outer=120 flags=10 "
                 "minBias=0.5 maxBias=1 "
                 "sMapName=sp",
                 shadow);
}

// The point light's case with the floor in each cube face: the light and
// the scene turn together, so the shadow in the picture stays the same, and
// a face map turned or mirrored against the face it is read through shows.
TEST_F(DepthMapPictureTest, EveryFaceMapOfALocalLightDarkensTheFloorBehindTheOccluder) {
    const Shadow shadow{-6.0f, -2.0f / 3.0f, -8.0f / 3.0f, 8.0f / 3.0f};
    for (int a = 0; a < 3; ++a) {
        for (const float s : {1.0f, -1.0f}) {
            for (const int b : {(a + 1) % 3, (a + 2) % 3}) {
                const Frame frame = Frame::along(a, s, b);
                turn(frame);
                const float inFrame[3] = {10.0f, 0.0f, -20.0f};
                float p[3];
                frame.place(inFrame, p);
                char light[256];
                std::snprintf(light, sizeof light,
                              "local position=%g,%g,%g flags=10 minBias=0.5 maxBias=1 "
                              "sMapName0=l0 sMapName1=l1 sMapName2=l2 sMapName3=l3 "
                              "sMapName4=l4 sMapName5=l5",
                              p[0], p[1], p[2]);
                const std::string name =
                    "face" + std::to_string(2 * a + (s > 0 ? 0 : 1)) + "_up" + std::to_string(b);
                expectShadow(name.c_str(), light, shadow);
            }
        }
    }
}

} // namespace
