// The nine procedural textures as user procedures: their names, the sample
// fields they need, and their create, evaluate and free operations, in the
// order they are registered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/core/UserProc.h"

struct ProcTextureEntry {
    const char* name;
    int32_t needs; // the sample fields the texture reads
    UserProcCreate create;
    UserProcEvaluate evaluate;
    UserProcFree free;
};

inline constexpr size_t kProcTextureCount = 9;
extern const ProcTextureEntry kProcTextures[kProcTextureCount];

// The operations, one texture per source file.
#define QLO_DECLARE_PROC_TEXTURE(prefix)                                                           \
    ZvStatus prefix##Create(const char* parameters, void** privateData);                           \
    ZvStatus prefix##Evaluate(void* privateData, UserSample* sample);                              \
    void prefix##Free(void* privateData)
QLO_DECLARE_PROC_TEXTURE(tiles);
QLO_DECLARE_PROC_TEXTURE(checkers);
QLO_DECLARE_PROC_TEXTURE(solidCheckers);
QLO_DECLARE_PROC_TEXTURE(wires);
QLO_DECLARE_PROC_TEXTURE(strata);
QLO_DECLARE_PROC_TEXTURE(flames);
QLO_DECLARE_PROC_TEXTURE(solidFlames);
QLO_DECLARE_PROC_TEXTURE(dents);
QLO_DECLARE_PROC_TEXTURE(ripples);
#undef QLO_DECLARE_PROC_TEXTURE
