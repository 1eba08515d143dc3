// What the mapped lights share when the depth renderer asks them for views:
// the view's output, its map name, the camera matrix flags taken over from
// the main camera, the scene's box, and the near and far distances from a
// point light to that box.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct OutputSpec;
struct Proc;

// A map name buffer holds at most this many characters and the terminator.
constexpr int32_t MAP_NAME_MAX = 1024;

// width x height, pixel aspects 1.0, output mode 1, one edge subsample, no
// crop, the application data of the main output (when given).
void fillMapOutput(OutputSpec* output, int32_t width, int32_t height, const OutputSpec* main);
// At most MAP_NAME_MAX characters of name (empty for none) and the terminator.
void copyMapName(char* buffer, const char* name);
// A main camera with its own matrix (or none) gives the view the identity;
// one that puts its matrix in front passes the flag and the matrix on.
void mapCameraMatrix(Camera* view, const Camera* main);

// The scene's bound as a box in world space: the root instance's bound by
// its own matrix; ROOT_EXTENT_REQUIRED for a sphere or infinite bound.
// With preMatrix the main camera's matrix (flag 0x1000) is applied after.
ZvStatus sceneBox(const Proc* proc, const Camera* main, bool preMatrix, float box[6]);

// The near and far distances from a light at l over the six axis directions
// to the box; near = far / 100 when near <= 0.
void nearFarToBox(const float l[3], const float box[6], float* nearDist, float* farDist);
