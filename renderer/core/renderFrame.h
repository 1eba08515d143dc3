// The frame driver: one frame with a fresh table cache.
#pragma once

#include "renderer/system/ZvStatus.h"

struct Renderer;

// Destroys the previous frame cache, makes a new one seeded from the caller's
// cache, and renders. Failures carry RENDER_ERROR; the host's abort -1 comes
// back as it is. The frame cache stays for the type's finish.
ZvStatus renderFrame(Renderer* renderer, void* argument);
