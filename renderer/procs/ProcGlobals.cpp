// Reading the render globals.
#include "renderer/procs/ProcGlobals.h"

namespace {

// Expects a non-null block; globalsRendererFlags sorts out null before it calls any reader.
int32_t rendererFlags(const RenderGlobals* globals) {
    return globals->self != nullptr ? globals->self->flags : 0;
}

// The reader of the renderer's flag word.
RendererFlagsReader gFlagsReader = rendererFlags;

} // namespace

LibContext* globalsLibContext(const RenderGlobals* globals) {
    return globals != nullptr ? globals->libContext : nullptr;
}

// Replacing null with the default keeps gFlagsReader callable, so globalsRendererFlags can use it
// without a test.
void setRendererFlagsReader(RendererFlagsReader reader) {
    gFlagsReader = reader != nullptr ? reader : rendererFlags;
}

int32_t globalsRendererFlags(const RenderGlobals* globals) {
    if (globals == nullptr) return 0;
    return gFlagsReader(globals);
}
