// The operations the rasteriser's own vertex-colour surfaces share: a table
// that holds only its terminator, per-sample needs, a colour pair out.
#pragma once

#include "renderer/procs/Proc.h"

ZvStatus vertexColorCreate(Proc* proc);
ZvStatus vertexColorSetup(Proc* proc, int32_t* needs, int16_t* outType);
ZvStatus vertexColorPrepare(Proc* proc, int32_t prepFlags);
ZvStatus vertexColorCleanup(Proc* proc);

// The default operations with the shared ones and the given shade.
ProcOps vertexColorOps(ZvStatus (*shade)(Proc*, ShdrContext*, void*, int32_t));

// Whether the batch holds at least `count` extras per sample.
bool hasExtras(const ShdrContext* ctx, int32_t count);
