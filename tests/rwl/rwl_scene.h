// Small scenes and image readers shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rwl/rwl20.h"

namespace rwltest {

struct Rgb {
    int r, g, b;
};

inline uint32_t readLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Pixel (x, y), y counted from the top, of the camera's packed bitmap.
inline Rgb pixelAt(RwlCamera* camera, int x, int y) {
    const auto* dib = static_cast<const unsigned char*>(rwlCameraGetImage(camera));
    const int32_t width = int32_t(readLe32(dib + 4));
    const int32_t height = int32_t(readLe32(dib + 8));
    const unsigned char* p = dib + 40 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return {p[2], p[1], p[0]};
}

inline void PrintTo(const Rgb& c, std::ostream* out) {
    *out << "Rgb{" << c.r << ',' << c.g << ',' << c.b << '}';
}

// Colours within the tolerance in every channel; a failure shows both.
inline ::testing::AssertionResult sameRgb(Rgb a, Rgb b, int tolerance = 1) {
    if (std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
        std::abs(a.b - b.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(a) << " differs from " << ::testing::PrintToString(b)
           << " by more than " << tolerance;
}

// An axis-aligned box centred on (cx, cy, cz) with the given half extent; its
// faces run counter-clockwise as seen from outside, the engine's front.
inline RwlNode* makeBox(float half, RwlMaterial* material, bool smooth = false, float cx = 0,
                        float cy = 0, float cz = 0) {
    RwlNode* node = rwlCreateNode(8, 6);
    for (int i = 0; i < 8; ++i)
        rwlNodeAddVertex(node, cx + ((i & 1) ? half : -half), cy + ((i & 2) ? half : -half),
                         cz + ((i & 4) ? half : -half));
    // Vertex number = 1 + (x bit | y bit << 1 | z bit << 2).
    // Each face runs counter-clockwise seen from outside the box.
    const int32_t faces[6][4] = {
        {1, 3, 4, 2}, // z = -h
        {5, 6, 8, 7}, // z = +h
        {1, 5, 7, 3}, // x = -h
        {2, 4, 8, 6}, // x = +h
        {1, 2, 6, 5}, // y = -h
        {3, 7, 8, 4}, // y = +h
    };
    for (const auto& face : faces) {
        const int32_t polygon = rwlNodeAddPolygon(node, 4, face);
        rwlNodeSetPolygonMaterial(node, polygon, material);
        if (smooth) rwlNodeSetPolygonOption(node, polygon, RWL_POLYGON_SMOOTH);
        rwlNodeClosePolygon(node, polygon);
    }
    return node;
}

// A camera at (x, y, z) looking along +z with a 45-degree vertical view.
inline RwlCamera* makeCamera(int width, int height, float x = 0, float y = 0, float z = -5) {
    RwlCamera* camera = rwlCreateCamera(width, height, 0);
    rwlCameraSetPosition(camera, x, y, z);
    rwlCameraSetViewDirection(camera, 0, 0, 1);
    rwlCameraSetUp(camera, 0, 1, 0);
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    rwlCameraSetViewWindow(camera, t * float(width) / float(height), t);
    return camera;
}

inline void renderFrame(RwlWorld* world, RwlCamera* camera) {
    rwlCameraBeginUpdate(camera, 0);
    rwlCameraClear(camera);
    rwlWorldRender(world, camera);
    rwlCameraEndUpdate(camera);
}

// A BMP file of 24-bit pixels (rows from the top given), written byte by byte.
inline std::vector<unsigned char> bmpBytes(int width, int height,
                                           const std::vector<uint32_t>& rowsFromTop) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b(54 + size_t(stride) * size_t(height), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rowsFromTop[size_t(y) * size_t(width) + size_t(x)];
            unsigned char* p = &b[54 + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3];
            p[0] = c & 255;
            p[1] = (c >> 8) & 255;
            p[2] = (c >> 16) & 255;
        }
    return b;
}

// A file in the temporary folder that is removed again.
class TempFile {
  public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        char name[] = "/tmp/rwltestXXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            FILE* f = fdopen(fd, "wb");
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

} // namespace rwltest
