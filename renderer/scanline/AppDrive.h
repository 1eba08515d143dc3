// The add-geometry operations of the scanning renderers: application
// geometry, polygon lists, primitives and geometry markers go to the current
// instance with their optional box; a primitive first settles its id.
#pragma once

#include "renderer/system/ZvStatus.h"

struct PolyList;
struct Prim;
struct Renderer;

ZvStatus scanAddAppGeom(Renderer* renderer, void* appGeometry, const float* box);
ZvStatus scanAddPolyList(Renderer* renderer, PolyList* list, const float* box);
ZvStatus scanAddMarker(Renderer* renderer, void* appObject, const float* box);
// A primitive that asks for it (flag 0x40) takes the last primitive id; any
// other gives its id to the next one that asks.
ZvStatus scanAddPrim(Renderer* renderer, Prim* prim, const float* box);

// Installs the four operations.
void installAppDrive(Renderer* renderer);
