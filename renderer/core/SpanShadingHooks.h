// What the scan's shading stage asks of the procedure module: a procedure's
// state, its preparation for the frame and one run of it (its before-links,
// its shade operation on the batch's colour pairs, its after-links), and of
// the light module: the light set of an instance's render-time light list
// and the shadow-volume counts of a chunk; and of the shadow-volume builder.
// (Building the light lists and sampling lights go through ShadingHooks.)
//
// renderer/procs/SpanShadingHooks.cpp fills the procedure and light hooks at
// load. Until then, and for instShadows until the shadow-volume builder
// registers, the stand-ins answer "nothing there": no lights, no shadows,
// nothing to build, and nothing shades.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct LightEntry;
struct Prim;
struct Proc;
struct Renderer;
struct RTLL;
struct ShdrContext;

// The lights in force for a batch: the entries of one render-time list.
struct LightSet {
    LightEntry* entries;
    int16_t count;
};

struct SpanShadingHooks {
    // The procedure's state word (prepared 1, in error 4, no atmosphere 8).
    int32_t (*procState)(const Proc* proc);
    // Whether the procedure has a shade operation.
    bool (*procCanShade)(const Proc* proc);
    // Prepares the procedure and its links for the frame.
    ZvStatus (*prepareProc)(Proc* proc, ShdrContext* ctx);
    // Before-links, shade on the context's colour pairs, after-links.
    ZvStatus (*runProc)(Proc* proc, ShdrContext* ctx, int32_t n);

    // The entries of a render-time light list (none for null).
    LightSet (*lightSetOf)(const RTLL* list);
    // The light procedure of entry i of a set.
    const Proc* (*lightProcOf)(const LightSet& set, int32_t i);
    // Builds the shadow volumes of an instance before the scan.
    ZvStatus (*instShadows)(Renderer* renderer, InstMarker* instance);

    // Shadow-volume counts of the lights of a set, valid within one chunk.
    void (*clearShadowLights)(const LightSet& set);
    int32_t (*anyShadowLight)(const LightSet& set);
    ZvStatus (*countShadow)(const LightSet& set, int32_t lightIndex, const float rgba[4],
                            int16_t delta);
    ZvStatus (*applyShadowLights)(const LightSet& set);
    ZvStatus (*restoreLightColors)(const LightSet& set);
    // The shadow-volume face's procedure: the index of its light, whether it
    // is a back face of the volume (1) and the shadow colour.
    ZvStatus (*shadowFace)(const Proc* proc, int32_t* lightIndex, int32_t* backFace, float rgba[4]);
};

// Replaces the hooks that are given (non-null); the others stay.
void setSpanShadingHooks(const SpanShadingHooks& hooks);

// Puts the stand-ins back (for tests that registered their own).
void resetSpanShadingHooks();

// The hooks in force.
const SpanShadingHooks& spanShadingHooks();
