#include "hqrender/ProcTextureHookup.h"

// The textures come with their own module; until it is built there is
// nothing to register, and descriptions that name one fail as unknown.
void RegisterProcTextures(LibContext*) {}
