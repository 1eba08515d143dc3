// What the renderer core asks of the shading procedures: description lists,
// the error procedure, surface procedures by list entry, and the render-time
// light lists. renderer/procs/CoreShadingHooks.cpp fills these at load; until then the
// defaults keep a renderer that has no procedures (lists cannot be made and
// no error procedure exists).
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct LibContext;
struct Proc;
struct ProcList;
struct Renderer;
struct RenderGlobals;
struct RTLL;
struct ShdrContext;

struct ShadingHooks {
    // A list that takes over the n counted texts (only on success) and copies
    // the m group starts; NO_MEMORY when it cannot be made.
    ZvStatus (*makeProcList)(char** texts, int32_t n, const int16_t* groupStarts, int32_t m,
                             ProcList** list);
    // The renderer's error procedure, bound to "errorShader", set up and
    // taken once; null with 0 when there is none to make.
    ZvStatus (*makeErrorProc)(LibContext* context, RenderGlobals* globals, Proc** proc);
    // The procedure's private block (the error procedure's colour), or null.
    void* (*procPrivateData)(Proc* proc);
    // The procedure of a group's first entry, made on first use (no reference
    // taken for the caller), with its needs.
    ZvStatus (*getGroupProc)(ProcList* list, RenderGlobals* globals, int32_t group, int32_t* needs,
                             Proc** proc);
    // The needs cached in a group's first entry.
    ZvStatus (*getGroupNeeds)(ProcList* list, int32_t group, int32_t* needs, int32_t* known);
    ZvStatus (*setGroupNeeds)(ProcList* list, int32_t group, int32_t needs);
    int16_t (*procOutputType)(const Proc* proc);
    int32_t (*procNeeds)(const Proc* proc);
    // A procedure marked failed is never run again.
    bool (*procFailed)(const Proc* proc);
    void (*markProcFailed)(Proc* proc);
    // Builds or shares the instance's render-time light list.
    ZvStatus (*setupInstRTLL)(Renderer* renderer, InstMarker* instance);
    // The light needs of a render-time light list (0 for null).
    int32_t (*rtllNeeds)(const RTLL* list);
    // A procedure bound by name with its set-up run, taken once for the
    // caller; null with 0 when there are no procedures to make.
    ZvStatus (*makeNamedProc)(LibContext* context, RenderGlobals* globals, const char* name,
                              Proc** proc);
    // Builds the renderer-wide light list at the start of a frame.
    ZvStatus (*setupGlobalRTLL)(Renderer* renderer);
    // Re-evaluates the per-sample lights of a batch for n samples from first.
    ZvStatus (*sampleLights)(ShdrContext* ctx, int32_t first, int32_t n);
};

// Replaces the hooks that are given (non-null); the others stay.
void setShadingHooks(const ShadingHooks& hooks);

// Puts the defaults back (for tests that registered their own).
void resetShadingHooks();

// The hooks in force.
const ShadingHooks& shadingHooks();
