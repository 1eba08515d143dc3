// Giving the current instance its application object: the object, its bound,
// and the light and surface descriptions the application holds for it, read
// through the renderer's list callbacks. The readers belong to the procedure
// module, which registers them at load; until then nothing is read.
#pragma once

#include "renderer/system/ZvStatus.h"

struct Bound;
struct InstMarker;
struct Renderer;

// Reads one description list of an instance from the application.
using InstListReader = ZvStatus (*)(Renderer* renderer, InstMarker* instance);

struct InstListReaders {
    InstListReader readLights;
    InstListReader readSurfaces;
};

// Replaces the readers that are given (non-null); the others stay.
void setInstListReaders(const InstListReaders& readers);

// Puts the defaults back (for tests that registered their own).
void resetInstListReaders();

// The current instance takes the application object (no longer empty when one
// is given) and a copy of the bound, or becomes unbounded without one; then
// its lights and its surfaces are read. The first failing read is answered.
ZvStatus setInstanceApp(Renderer* renderer, void* appObject, const Bound* bound);
