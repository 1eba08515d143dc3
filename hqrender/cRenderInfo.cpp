/*
 * Supplies the base's runtime class information and its empty hook.
 */
#include "hqrender/cRenderInfo.h"

IMPLEMENT_DYNAMIC(cRenderInfo, CObject)

void cRenderInfo::EmptyHook(void*) {}
