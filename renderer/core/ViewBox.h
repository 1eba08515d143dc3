// The numbers of the projection from camera space to screen space for one
// camera and one raster. Screen x runs over [0, width], y over [0, height]
// with y up, and depth over [1, 32767] from the near to the far distance.
#pragma once

#include <cstdint>

#include "renderer/core/Bound.h"
#include "renderer/core/VertexLayout.h"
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

// Where the pre-scaled uv and colour block of a per-sample layout lies.
void attributeBlock(int32_t layout, int32_t* first, int32_t* count);

// Projects a camera-space vertex in place, with the uv and colour block of
// its per-sample layout pre-scaled (by 256, or 32768 x near / z). A
// perspective vertex at z = 0 is left as it is. Inline: every vertex of a
// frame passes through it more than once.
inline void divideByW(float* v, int32_t layout, const ViewBox* vb) {
    int32_t first = 0, count = 0;
    // Most vertices carry no attribute that is scaled with them.
    if ((layout & (VAR_UV | VAR_COLOR)) != 0) attributeBlock(layout, &first, &count);
    float factor;
    if (vb->projection == PROJ_PERSPECTIVE) {
        if (v[2] == 0.0f) return;
        const float w = 1.0f / v[2];
        v[0] = w * v[0] * vb->scale[0] + vb->offset[0];
        v[1] = w * v[1] * vb->scale[1] + vb->offset[1];
        v[2] = w * vb->scale[2] + vb->offset[2];
        factor = w * vb->lo[2] * 32768.0f;
    } else {
        v[0] = v[0] * vb->scale[0] + vb->offset[0];
        v[1] = v[1] * vb->scale[1] + vb->offset[1];
        v[2] = v[2] * vb->scale[2] + vb->offset[2];
        factor = 256.0f;
    }
    for (int32_t i = 0; i < count; ++i)
        v[first + i] *= factor;
}

// Class bits of one coordinate against a range: 1 below, 2 inside, 4 above.
inline int32_t rangeClass(float value, float low, float high) {
    if (value < low) return 1;
    if (value > high) return 4;
    return 2;
}

// The view class of a point set, gathered point by point from per-coordinate
// ORs and ANDs of the class bits.
struct ViewClasses {
    int32_t orX = 0, orY = 0, orZ = 0;
    int32_t andX = 7, andY = 7, andZ = 7;
    void add(int32_t x, int32_t y, int32_t z) {
        orX |= x;
        orY |= y;
        orZ |= z;
        andX &= x;
        andY &= y;
        andZ &= z;
    }
    // A point of projected x and y and of camera-space depth z.
    void addPoint(const ViewBox* vb, float x, float y, float z) {
        add(rangeClass(x, vb->lo[0], vb->hi[0]), rangeClass(y, vb->lo[1], vb->hi[1]),
            rangeClass(z, vb->lo[2], vb->hi[2]));
    }
    // The three class bits of a point packed as x | y << 3 | z << 6, and
    // the ORs and ANDs of packed points taken in at once.
    static int32_t pack(const ViewBox* vb, float x, float y, float z) {
        return rangeClass(x, vb->lo[0], vb->hi[0]) | rangeClass(y, vb->lo[1], vb->hi[1]) << 3 |
               rangeClass(z, vb->lo[2], vb->hi[2]) << 6;
    }
    void addPacked(int32_t ors, int32_t ands) {
        orX |= ors & 7;
        orY |= (ors >> 3) & 7;
        orZ |= (ors >> 6) & 7;
        andX &= ands & 7;
        andY &= (ands >> 3) & 7;
        andZ &= (ands >> 6) & 7;
    }
    bool xyAllOneSide() const { return andX == 1 || andX == 4 || andY == 1 || andY == 4; }
    // VIEW_INSIDE, VIEW_OUTSIDE or VIEW_CROSSING; false when part of the set
    // lies in front of the near plane, where only a depth clip decides.
    bool decide(int32_t* viewClass) const {
        if (orX == 2 && orY == 2 && orZ == 2) {
            *viewClass = VIEW_INSIDE;
            return true;
        }
        if (andZ == 1 || andZ == 4 || ((orZ & 1) == 0 && xyAllOneSide())) {
            *viewClass = VIEW_OUTSIDE;
            return true;
        }
        if ((orZ & 1) == 0) {
            *viewClass = VIEW_CROSSING;
            return true;
        }
        return false;
    }
};
