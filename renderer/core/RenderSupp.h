// The common base of every renderer type: the initialisation that installs
// the default operations and makes the root instance, view box, pools and
// error procedure, and the finish that releases them again.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LibContext;
struct ObjectHeader;
struct Renderer;
struct TableCache;

// Installs the defaults into a record the type constructor allocated. A
// failure undoes what was made and answers the failing step's status.
ZvStatus initRenderSupp(LibContext* context, Renderer* renderer, TableCache* callerCache);

// Releases the frame cache, the atmosphere and background lists, the error
// procedure, the view box and the pools; the record itself stays.
ZvStatus freeRenderSupp(Renderer* renderer);

// What a type's finish does before freeRenderSupp with the scene it holds:
// the primitives of every instance, the current and the root instance and
// the global light list are given back.
ZvStatus releaseRendererScene(Renderer* renderer);

// The finish of a renderer without type data: its scene, freeRenderSupp and
// the record.
ZvStatus finishBaseRenderer(ObjectHeader* record);

// Bytes of the per-frame record of a polygon primitive, one block of the
// renderer's polygon-data pool. The polygon class registers its size at load.
void setPolyFrameSize(int32_t bytes);
int32_t polyFrameSize();
