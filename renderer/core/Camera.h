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

// Camera defaults: perspective, a view direction along +z from (0, 0, -16384),
// up along +y, a 53.13-degree field of view, near 384 and far 48384.
constexpr int16_t CAMERA_PERSPECTIVE = 2;
constexpr int16_t CAMERA_DEFAULT_TYPE = CAMERA_PERSPECTIVE;
constexpr float CAMERA_DEFAULT_EYE_Z = -16384.0f;
constexpr float CAMERA_DEFAULT_FOV = 53.13f;
constexpr float CAMERA_DEFAULT_NEAR = 384.0f;
constexpr float CAMERA_DEFAULT_FAR = 48384.0f;

// A new zeroed counted camera with the defaults (destroy = freeCamera); null
// when out of memory.
Camera* newDefaultCamera();

// Writes the defaults of type, flags, eye, the three vectors, field of view,
// near and far; the view size, the matrix and the header stay. Null is ignored.
void resetCamera(Camera* camera);

// The destroy procedure: frees the record; answers 0.
ZvStatus freeCamera(ObjectHeader* camera);
