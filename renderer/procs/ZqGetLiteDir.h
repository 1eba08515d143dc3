// The direction towards a light at one point, as the shadow-volume builder
// asks for it between the light lists' set-up and the scan.
#pragma once

#include "renderer/system/ZvStatus.h"

struct LightEntry;
struct ShdrContext;

// The point becomes sample 0 of the context's positions. A light in error
// gives LINK_FAILURE; a per-sample light (needs 0x200) runs its lightDir for
// one sample and answers its status; a light evaluated once for the frame
// gives its entry's evaluated direction; a light without a direction leaves
// the direction as it is.
ZvStatus ZqGetLiteDir(const LightEntry* entry, ShdrContext* ctx, const float* point,
                      float* direction);
