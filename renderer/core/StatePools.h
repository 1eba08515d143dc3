// The renderer's shading-state pools: block pools whose blocks are one-sample
// shading contexts with room for a number of extra variables, from which
// secondary rays take a context per ray.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Renderer;
struct ShdrContext;

// Clears the 30 slots and stores the chunk counts; answers 0.
ZvStatus initStatePools(Renderer* renderer, int32_t firstCount, int32_t growCount);

// Destroys every pool made.
void freeStatePools(Renderer* renderer);

// Pool i (0 to 29, else BAD_NUM_VARS), made on first use with room for i
// extra variables, becomes the current pool; NO_MEMORY when it cannot be made.
ZvStatus selectStatePool(Renderer* renderer, int32_t i);

// A block of the current pool laid out as a one-sample context: every array
// pointer aimed at its room in the block, the extras at theirs, the render
// globals set and extraCount holding the pool's index. Null when out of
// memory or no pool is selected. Its pool is statePools[extraCount]; the user
// gives the block back there with putBlock.
ShdrContext* newPoolShdrContext(Renderer* renderer);

// Bytes of a block of pool i.
int32_t statePoolBlockSize(int32_t i);
