// Whole-image operations on texture tables: resizing with a reconstruction
// filter, and alpha from colour or key-colour clearing.
// Defined in ProcImg.cpp and Resize.cpp.
#pragma once

#include <cstdint>

#include "renderer/table/Table.h"

// Filters of resizeTable by their "type": the value at t and the support radius.
float resizeFilter(int32_t type, float t);
float resizeSupport(int32_t type);

// One contribution of a source pixel to a destination pixel.
struct ResizeContribution {
    int32_t index;
    float weight;
};

// The contributions to destination pixel i along an axis of n source pixels
// scaled by `scale`, at most `room` of them; answers how many.
int32_t resizeContributions(int32_t type, double scale, int32_t n, int32_t i,
                            ResizeContribution* out, int32_t room);

// Rescales a 2-D RGBA8 or RGB8 table into another of the same type; option "type" (0 to 5, else
// Hermite).
ZvStatus resizeTable(Table* source, Table* destination, const char* options);

// Options "operation" (0 alpha from colour, 1 clear "keycolor", 2 clear the
// colour of texel (0, 0)) and "keycolor".
ZvStatus procImg(Table* source, Table* destination, const char* options);
