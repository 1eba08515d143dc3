// Reading the render globals.
#include "renderer/procs/ProcGlobals.h"

namespace {

int32_t noRendererFlags(const RenderGlobals* /*globals*/) {
    return 0;
}

// The registered reader of the renderer's flag word.
RendererFlagsReader gFlagsReader = noRendererFlags;

} // namespace

LibContext* globalsLibContext(const RenderGlobals* globals) {
    if (globals == nullptr) return nullptr;
    return reinterpret_cast<const RenderGlobalsHead*>(globals)->libContext;
}

void setRendererFlagsReader(RendererFlagsReader reader) {
    gFlagsReader = reader != nullptr ? reader : noRendererFlags;
}

int32_t globalsRendererFlags(const RenderGlobals* globals) {
    if (globals == nullptr) return 0;
    return gFlagsReader(globals);
}
