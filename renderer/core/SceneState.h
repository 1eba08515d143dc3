// The renderer's scene state: the camera, the current instance's matrix and
// descriptions, the renderer-wide atmosphere and background descriptions,
// and the stack of instances that attribute push and pop open and close.
// The operations are the default operation slots of every renderer.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct Renderer;

// Takes the camera: its view matrix (its own with flag 0x800, else from the
// eye, second and up vectors, multiplied behind its matrix with 0x1000), the
// normal matrix, the view box and the current instance's matrices. A failure
// (202, 203, or the view box's) leaves the renderer as it was.
ZvStatus setCamera(Renderer* renderer, const Camera* camera);

// The current instance's local matrix; the composite becomes M x composite.
ZvStatus setMatrix(Renderer* renderer, const float* matrix);

// Description lists, copied on entry. RENDER_ERROR | NO_MEMORY keeps the
// previous list.
ZvStatus setSurfaces(Renderer* renderer, const char* const* texts, int32_t count,
                     const int16_t* groupStarts, int32_t groupCount);
ZvStatus setAtmosphere(Renderer* renderer, const char* const* texts, int32_t count);
ZvStatus setBackground(Renderer* renderer, const char* const* texts, int32_t count);
ZvStatus setLights(Renderer* renderer, const char* const* texts, int32_t count,
                   const int16_t* groupStarts, int32_t groupCount);

// A child of the current instance becomes current; pop returns to the parent
// (nothing at the root). Both answer 0 unless memory runs out.
ZvStatus pushAttributes(Renderer* renderer);
ZvStatus popAttributes(Renderer* renderer);
