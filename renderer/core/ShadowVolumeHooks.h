// What the shadow-volume builder asks of the procedure module: which lights
// cast shadow volumes, the direction towards a light at a point, the
// surfaces of a list and their shadow colours, and the corners of the view
// volume. renderer/procs/ZqGetLiteDir.cpp fills these at load; until then
// the stand-ins answer that no light casts a volume.
#pragma once

#include <cstdint>

#include "renderer/core/SpanShadingHooks.h"
#include "renderer/system/ZvStatus.h"

struct Camera;
struct OutputSpec;
struct ProcList;
struct RenderGlobals;
struct ShdrContext;

struct ShadowVolumeHooks {
    // Light i of the set casts shadow volumes: its query has bit 1 and it
    // has a direction.
    bool (*castsVolumes)(const LightSet& set, int32_t i);
    // The unit direction from the point towards light i (camera space).
    ZvStatus (*lightDirAt)(const LightSet& set, int32_t i, ShdrContext* ctx, const float* point,
                           float* direction);
    // The surfaces (groups) of a list; 0 for null.
    int32_t (*surfaceCount)(const ProcList* list);
    // The shadow colour of a surface group, its procedure made on first use.
    ZvStatus (*shadowColorOf)(ProcList* list, RenderGlobals* globals, int32_t group, float rgba[4]);
    // The eight corners of the view volume in camera space.
    void (*viewCorners)(const Camera* camera, const OutputSpec* output, float corners[8][3]);
};

// Replaces the hooks that are given (non-null); the others stay.
void setShadowVolumeHooks(const ShadowVolumeHooks& hooks);

// Puts the stand-ins back (for tests that registered their own).
void resetShadowVolumeHooks();

// The hooks in force.
const ShadowVolumeHooks& shadowVolumeHooks();
