// How a view sets up the shared real-time camera before it renders or picks:
// placement, viewport and view window from the view's camera and size, and
// the view's backdrop.
#pragma once

#include <cstdint>

#include "platform/rwl/rwl20.h"

class cFilmpack;

// Position, view direction and up from the view's camera with x mirrored,
// the viewport at the crop rectangle's top left with the view's size, and
// the view window from the camera's field of view. The view must have a
// camera.
void PlaceSolidCamera(RwlCamera* camera, const cFilmpack& view);

// Shows an image of width x height in the middle of a viewport of
// viewportWidth x viewportHeight: an image larger than the viewport is
// offset into, a smaller one placed in the middle; halves round down.
void CentreSolidBackdrop(RwlCamera* camera, uint32_t width, uint32_t height, uint32_t viewportWidth,
                         uint32_t viewportHeight);

// Serves the view's backdrop requests and gives the camera the view's
// backdrop when another view used the camera last. A backdrop file that
// cannot be read as an image raises its exception with the load request
// still set.
void UpdateSolidBackdrop(RwlCamera* camera, cFilmpack& view);
