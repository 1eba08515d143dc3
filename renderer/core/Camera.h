// The renderer's camera record. Its defaults, reset and the renderer's
// camera set-up live with the renderer's scene state; the projection reads
// the record as laid out here.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"

// Camera flag bits.
constexpr int16_t CAMERA_VIEW_DIRECTION = 0x1; // the second vector is a direction, else a point
constexpr int16_t CAMERA_OWN_MATRIX = 0x800;   // the camera's matrix is the view matrix
constexpr int16_t CAMERA_PRE_MATRIX = 0x1000;  // the matrix goes in front of the computed one

struct Camera {
    ObjectHeader header;
    int16_t type; // 2 perspective, any other value orthographic
    int16_t flags;
    float eye[3];
    float second[3]; // look-at point or view direction
    float third[3];  // kept with the camera
    float up[3];
    float fov;      // full field of view in degrees (perspective)
    float viewSize; // width of the view volume in world units (orthographic)
    float nearDist;
    float farDist;
    float matrix[16]; // given matrix, for flags 0x800 and 0x1000
    int32_t reserved;
};
