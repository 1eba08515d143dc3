// The benchmark host's OBJ reader and frame: a group without normals ahead of
// one with them must not take the later group's normals away (they are the
// group's own, in order), and a mirror-like square facing the benchmark
// camera, under a light at the eye, must show its phong highlight.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/SharedScene.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/table/TableCache.h"

namespace {

using namespace bench_scene;

// A file of this test process in the temporary folder, removed at the end.
struct ScratchObj {
    std::string path;
    explicit ScratchObj(const std::string& text)
        : path(tempPath(("sceneobj_" + std::to_string(::getpid()) + ".obj").c_str())) {
        std::ofstream(path) << text;
    }
    ~ScratchObj() { std::remove(path.c_str()); }
};

// A floor triangle without normals out of sight, then a 2 x 2 square about
// the origin facing the camera at (0, 6, -14), its normals towards the eye.
const char* const kFloorThenMirror = "g floor\n"
                                     "# color 0.8 0.8 0.8 phong 0.3\n"
                                     "v -10 -50 -10\nv 10 -50 -10\nv 0 -50 10\n"
                                     "f 1 2 3\n"
                                     "g mirror\n"
                                     "# color 0.2 0.2 0.2 phong 1.0\n"
                                     "v -1 -0.91915 -0.39392\nv 1 -0.91915 -0.39392\n"
                                     "v 1 0.91915 0.39392\nv -1 0.91915 0.39392\n"
                                     "vn 0 0.39392 -0.91915\nvn 0 0.39392 -0.91915\n"
                                     "vn 0 0.39392 -0.91915\nvn 0 0.39392 -0.91915\n"
                                     "f 4//4 6//6 5//5\nf 4//4 7//7 6//6\n";

TEST(SceneObj, EachGroupKeepsItsOwnNormalsAndAGroupWithoutThemPointsUp) {
    const ScratchObj file(kFloorThenMirror);
    Scene scene;
    ASSERT_TRUE(readObj(file.path, &scene));
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_EQ(scene.triangles, 3u);
    const struct {
        const char* name;
        size_t object;
        float normal[3];
        bool own;
    } cases[] = {{"floor, no normals", 0, {0, 1, 0}, false},
                 {"mirror, its own normals", 1, {0, 0.39392f, -0.91915f}, true}};
    for (const auto& c : cases) {
        const Object& o = scene.objects[c.object];
        // Hosts that keep a group without normals free of normal channels
        // tell the two apart by this.
        EXPECT_EQ(o.ownNormals, c.own) << c.name;
        ASSERT_EQ(o.vertices.size() % 6, 0u) << c.name;
        for (size_t k = 0; k < o.vertices.size(); k += 6)
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ(o.vertices[k + 3 + i], c.normal[i])
                    << c.name << " vertex " << k / 6;
    }
    EXPECT_EQ(scene.objects[1].indices, (std::vector<int32_t>{0, 2, 1, 0, 3, 2}));
}

// The numbers run up to the file's very end: no line break after the last
// vertex's last number or the last face's last corner.
TEST(SceneObj, TheLastLineNeedsNoLineBreak) {
    const struct {
        const char* text;
        size_t vertices;
    } cases[] = {{"g a\nv 0 0 0\nv 1 0 0\nv 0 1 2.5\nf 1 2 3\nv 0 0 7.25", 4},
                 {"g a\nv 0 0 0\nv 1 0 0\nv 0 0 7.25\nf 1//1 2//2 3//3", 3}};
    for (const auto& c : cases) {
        const ScratchObj file(c.text);
        Scene scene;
        ASSERT_TRUE(readObj(file.path, &scene)) << c.text;
        ASSERT_EQ(scene.objects.size(), 1u);
        const std::vector<float>& v = scene.objects[0].vertices;
        ASSERT_EQ(v.size(), 6 * c.vertices) << c.text;
        EXPECT_EQ(v[6 * (c.vertices - 1) + 2], 7.25f) << c.text;
        EXPECT_EQ(scene.objects[0].indices, (std::vector<int32_t>{0, 1, 2})) << c.text;
    }
}

TEST(SceneObj, AFaceOnAnotherGroupsVerticesIsRefused) {
    const ScratchObj file("g a\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng b\nv 0 0 1\nf 1 2 4\n");
    Scene scene;
    EXPECT_FALSE(readObj(file.path, &scene));
}

// The reader's own decimal path must give what from_chars gives, bit for
// bit, and hand every other spelling to it: the generator's five places,
// the most digits the path keeps exact, one digit more, an exponent, a
// halfway case, signs and zeros.
TEST(SceneObj, NumbersReadAsFromCharsReadsThem) {
    const char* const numbers[] = {
        "-10.00000", "0.20000",    "-0.00000",   "0.1",        "16777215",  "16777216",
        "1.6777217", "0.33333333", "123456.789", "1e3",        "2.5E-3",    "7",
        "+4.5",      "0.000001",   "3.4028235",  "0.30000001", "-1.000001", "99999999"};
    std::string text = "g numbers\n";
    for (const char* n : numbers)
        text += std::string("v ") + n + " 0 0\n";
    const ScratchObj file(text);
    Scene scene;
    ASSERT_TRUE(readObj(file.path, &scene));
    ASSERT_EQ(scene.objects.size(), 1u);
    const std::vector<float>& got = scene.objects[0].vertices;
    ASSERT_EQ(got.size(), 6 * std::size(numbers));
    for (size_t i = 0; i < std::size(numbers); ++i) {
        const char* n = numbers[i][0] == '+' ? numbers[i] + 1 : numbers[i];
        float expected = 0;
        std::from_chars(n, n + std::strlen(n), expected);
        uint32_t a = 0, b = 0;
        std::memcpy(&a, &got[6 * i], 4);
        std::memcpy(&b, &expected, 4);
        EXPECT_EQ(a, b) << numbers[i];
    }
}

TEST(SceneObj, TheBenchmarkFrameShowsAHighlightFacingTheLight) {
    const ScratchObj file(kFloorThenMirror);
    Scene scene;
    ASSERT_TRUE(readObj(file.path, &scene));
    LibContext* context = nullptr;
    ASSERT_EQ(createLibContext(&context, nullptr), 0);
    Camera* camera = sceneCamera();
    ASSERT_NE(camera, nullptr);
    Picture picture;
    OutputSpec outSpec = sceneFrame(1, &picture.row, &picture.rowPointer);
    TableCache* cache = nullptr;
    ASSERT_EQ(newTableCache(&cache), 0);
    Renderer* r = nullptr;
    ASSERT_EQ(
        createRenderer(context, RENDERER_SCANLINE, &r, nullptr, &outSpec, camera, cache, "flags=1"),
        0);
    r->lineDone = keepRow;
    // No ambient light; diffuse alone gives 0.5 x 0.2 of full scale.
    const char* surfaces[] = {"flat color=0,0,0,1",
                              "phong color=0.2,0.2,0.2,1 ka=0.0 kd=0.5 ks=1.0 sp=0.9"};
    const char* lights[] = {"ambient color=0,0,0", "local position=0,6,-14 color=1,1,1"};
    const int16_t starts[] = {0, 1};
    ASSERT_EQ(r->setSurfaces(r, surfaces, 2, starts, 2), 0);
    ASSERT_EQ(r->setLights(r, lights, 2, starts, 2), 0);
    ASSERT_TRUE(addSceneMeshes(context, r, scene));
    gPicture = &picture;
    EXPECT_EQ(renderFrame(r, nullptr), 0);
    gPicture = nullptr;
    EXPECT_EQ(releaseObject(&r->header), 0);
    destroyTableCache(cache);
    releaseObject(&camera->header);
    destroyLibContext(context);
    // The square's middle, where the eye's reflection meets the light.
    const unsigned char* middle =
        picture.rgba.data() + (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(middle[c], 230) << "channel " << c << ": no highlight";
}

} // namespace
