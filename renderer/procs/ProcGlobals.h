// What procedure code reads of the renderer's render globals. The renderer
// record owns the block; its leading fields are the run below, in this order,
// and this unit is the one place in the procedure module that reads them.
#pragma once

#include <cstdint>

struct LibContext;
struct RenderGlobals;
struct TableCache;

// The leading fields of the render globals.
struct RenderGlobalsHead {
    float* cameraToWorld;
    int32_t perspective;
    TableCache* frameCache;
    LibContext* libContext;
};

// The library context of a globals block; null for a null block.
LibContext* globalsLibContext(const RenderGlobals* globals);

// The renderer's flag word as seen from its globals. The renderer record
// registers a reader at load; until then (and for a null block) it is 0.
using RendererFlagsReader = int32_t (*)(const RenderGlobals* globals);
void setRendererFlagsReader(RendererFlagsReader reader);
int32_t globalsRendererFlags(const RenderGlobals* globals);
