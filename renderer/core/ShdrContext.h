// The shading batch: up to a fixed number of surface samples, one array per
// attribute that the procedures in use asked for. Arrays are made on demand
// by sizeShdrContext, reused between batches and never shrink.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct LightEntry;
struct RenderGlobals;
struct RayRecord;
struct HitRecord;

// The flags of a sizing word that the context keeps; 0x200000 (the span
// shading fills the footprint helpers) is not among them.
constexpr int32_t SHDR_KEPT_FLAGS = 0x39DFF000;

// Item kinds of the item list.
constexpr int32_t SHDR_ITEM_LEADING = 1;  // leading partial pixel
constexpr int32_t SHDR_ITEM_TRAILING = 2; // trailing partial pixel
constexpr int32_t SHDR_ITEM_INTERIOR = 3; // interior pixel with its centre sample

struct ShdrItem {
    int32_t kind;
    int32_t firstSample;
};

struct ShdrContext {
    int32_t sampleCount; // samples filled so far in this batch
    ShdrItem* items;     // capacity entries
    int32_t itemCount;
    int32_t layoutFlags; // the word last sized for, masked with SHDR_KEPT_FLAGS
    int32_t capacity;    // samples n
    float* positions;    // n x 3, 0x1000
    float* normals;      // n x 3, 0x2000
    float* reflections;  // n x 3, 0x4000
    float* nDotV;        // n, 0x8000
    float* uv;           // n x 2, 0x10000
    float* colors;       // n x 3, 0x20000
    float* tangentsU;    // n x 3, 0x80000
    float* tangentsV;    // n x 3, 0x80000
    float* fourVecs;     // n x 4, 0x40000
    float* extras;       // extra j of sample i at j x n + i
    int32_t extraCount;  // extras per sample that the array holds
    LightEntry* lights;  // light entries in force for the batch
    int16_t lightCount;
    float* colorPairs; // n x 8, 0x400000: colour and transmission
    RenderGlobals* renderGlobals;
    uint8_t* backFaces; // n, 0x8000000
    RayRecord* rays;    // n, 0x800000
    HitRecord* hits;    // n, 0x1000000
    float* uvRight;     // n x 2, 0x10000
    float* depthRight;  // n, 0x10000
    float* uvDown;      // n x 2, 0x10000
    float* depthDown;   // n, 0x10000
    float* footprints;  // n x 2, 0x10000
};

// A context of n samples with its item list and no arrays; null when out of
// memory or n is below 1.
ShdrContext* newShdrContext(int32_t capacity);

// Makes the arrays that the word asks for and grows the extras to the
// vertex's extra floats. NO_MEMORY leaves the context usable: a flag whose
// arrays could not be made is dropped from the kept flags, and failed extras
// leave an extra count of 0, so a later sizing tries again.
ZvStatus sizeShdrContext(ShdrContext* context, int32_t layoutFlags, int32_t floatsPerVertex);

// Frees every array, the item list and the record; null is ignored; answers 0.
ZvStatus freeShdrContext(ShdrContext* context);

// Floats per vertex beyond the named attributes of the word (may be 0 or
// negative).
int32_t extraVarCount(int32_t layoutFlags, int32_t floatsPerVertex);
