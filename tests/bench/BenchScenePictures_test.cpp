// The shared benchmark scene (141,324 triangles, 640 x 480, flat colours)
// rendered through the scanline renderer, held to the fingerprint of each
// picture: speed work on the scan must leave every byte as it was. The
// fingerprints were taken from the renderer before that work began; a
// change of picture that is meant must come with new ones and a reason.
//
// The scene is written by the shared benchmark folder's make_scene.py; the
// test is skipped without python3 or the script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/SharedScene.h"

namespace {

using namespace bench_scene;

uint64_t fingerprint(const std::vector<unsigned char>& bytes) {
    uint64_t h = 1469598103934665603ULL; // FNV-1a, 64 bits
    for (const unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    return h;
}

const Scene& sharedScene() {
    static const Scene s = [] {
        Scene loaded;
        // A name of this process's own: test processes run side by side.
        const std::string name = "picture_test_scene_" + std::to_string(::getpid()) + ".obj";
        const std::string obj = tempPath(name.c_str());
        if (!makeScene("obj", obj) || !readObj(obj, &loaded)) loaded = Scene{};
        std::remove(obj.c_str());
        return loaded;
    }();
    return s;
}

struct Case {
    const char* name;
    int16_t mode;
    bool polygons;
    uint64_t expected;
};

TEST(BenchScenePictures, EveryModeAndIntakeKeepsItsPicture) {
    if (sharedScene().objects.empty())
        GTEST_SKIP() << "no scene: python3 and the shared bench folder's make_scene.py are needed";
    // Both intakes of the same triangles give the same picture.
    const Case cases[] = {
        {"mode 1, meshes", 1, false, 0xe4f0efff49e23dc6ULL},
        {"mode 1, polygons", 1, true, 0xe4f0efff49e23dc6ULL},
        {"mode 5, meshes", 5, false, 0x5f94de2b332dafaaULL},
        {"mode 5, polygons", 5, true, 0x5f94de2b332dafaaULL},
    };
    for (const Case& c : cases) {
        Picture picture;
        ASSERT_TRUE(renderScene(sharedScene(), c.mode, c.polygons, &picture)) << c.name;
        const uint64_t seen = fingerprint(picture.rgba);
        char hex[32];
        std::snprintf(hex, sizeof(hex), "0x%016llx", static_cast<unsigned long long>(seen));
        EXPECT_EQ(seen, c.expected) << c.name << ": picture fingerprint " << hex;
    }
}

} // namespace
