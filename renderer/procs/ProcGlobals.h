// What procedure code reads of the renderer's render globals (the block is
// the renderer record's, renderer/core/Renderer.h); this unit is the one
// place in the procedure module that reads it.
#pragma once

#include <cstdint>

#include "renderer/core/Renderer.h"

// The library context of a globals block; null for a null block.
LibContext* globalsLibContext(const RenderGlobals* globals);

// The renderer's flag word as seen from its globals: by default the flags of
// the renderer the block belongs to (0 for a null block or one without a
// renderer). Tests may put a reader of their own in its place; null restores
// the default.
using RendererFlagsReader = int32_t (*)(const RenderGlobals* globals);
void setRendererFlagsReader(RendererFlagsReader reader);
int32_t globalsRendererFlags(const RenderGlobals* globals);
