// The descriptions of shadow-volume polygons: "shadow color=R,G,B,A light=I
// backface=0|1", naming the caster's shadow colour, the index of the light in
// the caster instance's light set and whether the polygon faces away from
// the eye; and the readers of their light and backface words.
#pragma once

#include <cstdint>

// A counted text (freeBytes) that holds the whole description, however long
// the colour's numbers are; null when out of memory.
char* formatShadowDesc(const float* rgba, int32_t light, int32_t backface);

// The value of the blank- or tab-separated token "light=%d" or
// "backface=%d"; missing (-1 for the light, 0 for backface) when absent.
int32_t descLight(const char* text);
int32_t descBackface(const char* text);
