// The shared benchmark scene (141,324 triangles, 640 x 480) rendered through
// the scanline renderer, in flat colours and shaded and shadowed as the
// benchmark against the peer renders it, held to the fingerprint of each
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
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ShadedScene.h"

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

std::string hexOf(uint64_t v) {
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%016llx", static_cast<unsigned long long>(v));
    return hex;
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
        EXPECT_EQ(seen, c.expected) << c.name << ": picture fingerprint " << hexOf(seen);
    }
}

// A folder of this process's own for the depth maps, removed with its maps.
struct MapFolder {
    std::string path = tempPath(("picture_test_maps_" + std::to_string(::getpid())).c_str());
    MapFolder() { std::system(("mkdir -p '" + path + "'").c_str()); }
    ~MapFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

struct ShadedCase {
    const char* name;
    int16_t mode;
    Shading shading;
    uint64_t expected;
};

// Phong surfaces under two point lights: depth-map shadows (the pre-pass
// writes the maps the main pass reads) without and with adaptive
// anti-aliasing, and shadow rays.
TEST(BenchScenePictures, ShadedAndShadowedFramesKeepTheirPictures) {
    if (sharedScene().objects.empty())
        GTEST_SKIP() << "no scene: python3 and the shared bench folder's make_scene.py are needed";
    const MapFolder folder;
    const ShadedCase cases[] = {
        {"mode 1, depth maps", 1, Shading::Maps, 0xb3b80d203c26e133ULL},
        {"mode 6, depth maps", 6, Shading::Maps, 0x46ff0c662afebbd6ULL},
        {"mode 1, shadow rays", 1, Shading::Rays, 0x6c98ed6dc6834c85ULL},
    };
    for (const ShadedCase& c : cases) {
        Picture picture;
        ASSERT_TRUE(renderShaded(sharedScene(), folder.path, c.mode, c.shading, &picture))
            << c.name;
        const uint64_t seen = fingerprint(picture.rgba);
        EXPECT_EQ(seen, c.expected) << c.name << ": picture fingerprint " << hexOf(seen);
    }
}

} // namespace
