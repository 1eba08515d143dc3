// The surface procedure of a primitive: taken from its instance's surface
// list, with the needs of the instance's lights and of the atmosphere, and
// the renderer's error procedure as the fallback for forgiven failures.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Prim;
struct Proc;
struct ProcList;
struct Renderer;

// Surface `index` (a group of the list) as a procedure with its needs, which
// are then recorded in the list entry. A failure without TERMINATE is
// reported with ATTR_ERROR; when forgiven the error procedure stands in with
// needs 0. No reference is taken for the caller.
ZvStatus getSurfaceProc(Renderer* renderer, ProcList* list, int32_t index, Proc** proc,
                        int32_t* needs);

// The primitive's shader (one reference held by the primitive) and its needs,
// resolved on first use and cached.
ZvStatus resolvePrimShader(Renderer* renderer, Prim* prim, int32_t index, int32_t* needs);

// The same needs, without building the procedure when the list entry already
// knows them.
ZvStatus primShaderNeeds(Renderer* renderer, Prim* prim, int32_t index, int32_t* needs);

// Checks the shader against the needs and the allowed mask (output type 34,
// or 0 for a shadow-volume face). A forgiven failure puts the error procedure
// in its place and sets needs, allowed and answer to 0, 0 and 3.
ZvStatus checkPrimShader(Renderer* renderer, Prim* prim, int32_t* needs, int32_t* allowed,
                         int32_t* answer);
