// The procedural textures a main pass offers its procedures as user
// procedures of the library context; the pass clears them when it ends.
#pragma once

struct LibContext;

void RegisterProcTextures(LibContext* context);
