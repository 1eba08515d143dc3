// The shadow pictures' scene: a 64 x 64 frame of a floor at z = 0 under a
// 4 x 4 square occluder 5 in front of it, seen along +z by an orthographic
// camera 16 units across (4 pixels a unit), lit by a local light at
// (10, 0, -20). Rows arrive through the line-done callback; the shadow's
// outline on the floor is known exactly.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "tests/renderer/scanline/PictureFixture.h"

namespace shadow_scene {

constexpr int16_t kSize = 64;
constexpr float kView = 16.0f;

using Rows = std::vector<std::vector<unsigned char>>;

struct Picture {
    std::vector<unsigned char> row;
    unsigned char* rowPointer = nullptr;
    Rows rows;
};

inline Picture& picture() {
    static Picture p;
    return p;
}

inline int32_t keepRow(OutputSpec*, int32_t row, int32_t /*total*/) {
    Picture& p = picture();
    if (row >= 1 && row <= static_cast<int32_t>(p.rows.size())) p.rows[size_t(row - 1)] = p.row;
    std::fill(p.row.begin(), p.row.end(), 0);
    return 0;
}

// An empty picture and the frame that fills it.
inline OutputSpec frame() {
    Picture& p = picture();
    p = Picture{};
    p.row.assign(size_t(kSize) * 4, 0);
    p.rowPointer = p.row.data();
    p.rows.assign(size_t(kSize), std::vector<unsigned char>(size_t(kSize) * 4, 0));
    return pics::outputFrame(kSize, kSize, 1, &p.rowPointer);
}

using pics::addSquare;

// The floor and the occluder, surfaces 0 and 1.
inline void addScene(LibContext* context, Renderer* r) {
    addSquare(context, r, -8, -8, 8, 8, 0.0f, 0);
    addSquare(context, r, -2, -2, 2, 2, -5.0f, 1);
}

// The world point at the centre of a pixel, row 0 at the top.
inline float pixelX(int px) {
    return (float(px) + 0.5f) / 4.0f - 8.0f;
}
inline float pixelY(int py) {
    return 8.0f - (float(py) + 0.5f) / 4.0f;
}

// The occluder's shadow on the floor: x from 10 + (-2 - 10) x 4/3 = -6 to
// 10 + (2 - 10) x 4/3 = -2/3, y within +-8/3; the occluder itself covers
// |x|, |y| < 2 of the picture.
inline bool inShadow(float x, float y) {
    return x > -6.0f && x < -2.0f / 3.0f && std::fabs(y) < 8.0f / 3.0f;
}

inline float distanceToOutline(float x, float y) {
    const float dx = std::fmin(std::fabs(x + 6.0f), std::fabs(x + 2.0f / 3.0f));
    const float dy = std::fabs(std::fabs(y) - 8.0f / 3.0f);
    const bool insideX = x > -6.0f && x < -2.0f / 3.0f;
    const bool insideY = std::fabs(y) < 8.0f / 3.0f;
    if (insideX && insideY) return std::fmin(dx, dy);
    if (insideX) return dy;
    if (insideY) return dx;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace shadow_scene
