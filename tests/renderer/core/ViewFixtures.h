// Cameras, output records and view boxes shared by the renderer core tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/ViewBox.h"

namespace viewfix {

inline OutputSpec outputSpec(int16_t width, int16_t height) {
    OutputSpec s = {};
    s.width = width;
    s.height = height;
    s.pixelAspectX = 1.0f;
    s.pixelAspectY = 1.0f;
    s.outputMode = 1;
    s.edgeSubsamples = 1;
    return s;
}

inline Camera camera(int16_t type, float fovOrSize, float nearDist, float farDist) {
    Camera c;
    std::memset(&c, 0, sizeof(c));
    c.type = type;
    c.flags = CAMERA_VIEW_DIRECTION;
    c.eye[2] = -16384.0f;
    c.second[2] = 1.0f;
    c.third[2] = 1.0f;
    c.up[1] = 1.0f;
    if (type == 2)
        c.fov = fovOrSize;
    else
        c.viewSize = fovOrSize;
    c.nearDist = nearDist;
    c.farDist = farDist;
    return c;
}

// A 100 x 100 raster seen through a 90-degree perspective camera.
inline ViewBox perspectiveBox(float nearDist = 1.0f, float farDist = 100.0f) {
    const OutputSpec s = outputSpec(100, 100);
    const Camera c = camera(2, 90.0f, nearDist, farDist);
    ViewBox vb;
    EXPECT_EQ(setViewBox(&vb, &s, &c), 0);
    return vb;
}

// A 100 x 100 raster over a 20-unit wide orthographic view.
inline ViewBox orthographicBox(float nearDist = 0.0f, float farDist = 10.0f) {
    const OutputSpec s = outputSpec(100, 100);
    const Camera c = camera(1, 20.0f, nearDist, farDist);
    ViewBox vb;
    EXPECT_EQ(setViewBox(&vb, &s, &c), 0);
    return vb;
}

inline const float* identity() {
    static const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return m;
}

} // namespace viewfix
