// The numbers of the projection from camera space to screen space for one
// camera and one raster. Screen x runs over [0, width], y over [0, height]
// with y up, and depth over [1, 32767] from the near to the far distance.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct OutputSpec;

// Depths of the near and the far distance.
constexpr float SCREEN_DEPTH_NEAR = 1.0f;
constexpr float SCREEN_DEPTH_FAR = 32767.0f;

// The ViewBox crop flag.
constexpr int32_t VIEWBOX_CROP = 0x1;

struct ViewBox {
    int32_t projection; // the camera's type: 2 perspective, else orthographic
    float lo[3];        // 0, 0, near distance
    float hi[3];        // raster width, raster height, far distance
    float aspect;
    float pixelAspectX;
    float pixelAspectY;
    float scale[3];
    float offset[3];
    float crop[4]; // x0, y0, x1, y1 of the crop window
    int32_t cropFlag;
};

// Fills the view box for the raster of the output output and the camera.
// INVALID_ARGUMENT, with the view box untouched, for an orthographic camera of
// view size 0.
ZvStatus setViewBox(ViewBox* viewBox, const OutputSpec* output, const Camera* camera);

// Projects a camera-space vertex in place, with the uv and colour block of
// its per-sample layout pre-scaled (by 256, or 32768 x near / z). A
// perspective vertex at z = 0 is left as it is.
void divideByW(float* vertex, int32_t layout, const ViewBox* viewBox);

// Where the pre-scaled uv and colour block of a per-sample layout lies.
void attributeBlock(int32_t layout, int32_t* first, int32_t* count);
