// The shared operations of the vertex-colour surfaces.
#include "renderer/procs/VertexColorSurface.h"

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/ProcParam.h"

namespace {

// Supplies everything but the shading for these surfaces: vertexColorOps overlays the default
// table with the shared operations and the caller's shade. Setup adds its bit to the needs already
// collected but overwrites the output type.
const StaticParam kNoParams[] = {{nullptr, 0, 0, 0}};

} // namespace

ZvStatus vertexColorCreate(Proc* proc) {
    return declareStaticParams(proc, kNoParams);
}

ZvStatus vertexColorSetup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus vertexColorPrepare(Proc* /*proc*/, int32_t /*prepFlags*/) {
    return 0;
}

ZvStatus vertexColorCleanup(Proc* proc) {
    freeParams(proc);
    return 0;
}

ProcOps vertexColorOps(ZvStatus (*shade)(Proc*, ShdrContext*, void*, int32_t)) {
    ProcOps ops = defaultProcOps();
    ops.create = vertexColorCreate;
    ops.setup = vertexColorSetup;
    ops.prepare = vertexColorPrepare;
    ops.cleanup = vertexColorCleanup;
    ops.shade = shade;
    return ops;
}

// A batch with null extras fails even for a count of 0, so a true answer also proves the pointer.
bool hasExtras(const ShdrContext* ctx, int32_t count) {
    return ctx->extras != nullptr && ctx->extraCount >= count;
}
