// The shading batch: up to 32 runs of opaque spans that share one surface
// procedure and one light set, gathered across spans and chunks of a line
// and shaded together; and the shading pipeline that turns the samples of a
// batch into colours (camera-space positions, eye rays, hit records, the
// perspective division of attributes, texture footprints, light sampling,
// normalisation, the surface procedure and the atmosphere).
//
// Invariants: the batch is empty at the end of every line and between the
// layers of a layered walk; its chunks are in x order and their runs follow
// one another in the run array; the context's sample count is the number of
// samples the batch holds.
#pragma once

#include <cstdint>

#include "renderer/core/SpanShadingHooks.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/system/ZvStatus.h"

struct Prim;
struct Proc;
struct RTLL;
struct Skeleton;

// Most runs, chunks and samples of one batch.
constexpr int32_t BATCH_SIZE = 32;

struct ChunkRecord {
    int32_t firstRun;
    int32_t x; // 16.16
    int32_t runCount;
};

struct ShadingBatch {
    ShadedRun runs[BATCH_SIZE];
    int32_t runsUsed;
    LightSet lights;
    int32_t layout;
    int32_t needs;
    Proc* proc;
    ChunkRecord chunks[BATCH_SIZE];
    int32_t chunkCount;
    Prim* prims[BATCH_SIZE]; // the primitive of each sample's span
    // The set-up of the last chunk taken: its light list and value count
    // (with proc and layout above), and where its values went in the shading
    // context. While the batch holds runs nothing else uses the context, so a
    // next chunk with the same procedure, light list, layout and value count
    // finds the procedure prepared, the light set taken and the context
    // sized, and reuses the targets. A value count of 0 marks no set-up.
    const RTLL* lastLightList;
    int32_t lastN;
    SpanTargets targets;
};

// The skeleton's batch: NO_MEMORY with none made; closeBatch frees it.
ZvStatus openBatch(Skeleton* skeleton);
void closeBatch(Skeleton* skeleton);

// Empties the batch and the shading context's sample and item counts.
void resetShdrBatch(Skeleton* skeleton);

// Shades n samples of the context into the runs of the same index; single
// takes surfaces[0] for every sample.
ZvStatus shadeBatch(Skeleton* skeleton, Proc* procedure, Prim* const* surfaces, int32_t layout,
                    ShadedRun* runs, int32_t n, int32_t single);

// Sizes the shading context for a span layout with n values per sample.
ZvStatus layoutShdrContext(Skeleton* skeleton, int32_t layout, int32_t n);

// Prepares a surface procedure and the atmosphere for the frame when
// neither is prepared nor in error.
ZvStatus prepareSpanProcs(Skeleton* skeleton, Proc* procedure);
