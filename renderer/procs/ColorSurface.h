// What the colour surfaces (phong, diffuse, metal, flat) share: the colour
// protocol of getColor, the needs every one of them sets, the light sums,
// the refill of a colour that userDef overwrote, and the secondary rays.
#pragma once

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "renderer/system/ZvStatus.h"

struct LightEntry;
struct Proc;
struct ShdrContext;

// Samples of a colour storage.
constexpr int32_t SURFACE_SLOTS = 32;

// The colours a surface answers getColor from.
struct SurfaceColors {
    const float* slot0;       // the first colour pair of the colour storage
    const float* shadowColor; // eight floats; first -1 when not given
    const float* lineColor;
    bool colorLinked;
};

// Request 1 the shadow colour, 2 the line colour, 3 the intrinsic colour
// (NO_INTRINSIC_COLOR when the colour is linked); others write nothing.
ZvStatus surfaceGetColor(const SurfaceColors& colors, float out[8], int32_t request);

// 0x400 when the first colour of slot 0 is transparent, 8 when one-sided.
int32_t surfaceNeeds(const float* slot0, int16_t twosided);

// ka x the sum of the ambient entries' colours at sample 0; 0 when ka is 0.
void ambientSum(const ShdrContext* ctx, float ka, float sum[3]);

// kd x the sum over directed entries of colour x max(0, N . L), per sample
// into sums (n x 3, cleared first); cosines is scratch for n floats.
void diffuseSum(const ShdrContext* ctx, int32_t n, float kd, float* sums, float* cosines);

// Copies the saved colour pair into the first n slots of the storage.
void refillColors(float* storage, const float saved[8], int32_t n);

// Reflection and refraction rays into the output pairs (n x 8): none while
// the Proc is busy with a shadow ray; refraction only with a ray-trace root
// and kt; reflection with kr. The first failing trace status is answered.
ZvStatus castSecondaryRays(Proc* proc, ShdrContext* ctx, float* out, int32_t n, float kr, float kt,
                           float ior);

// n clamped to the colour storage.
inline int32_t surfaceCount(int32_t n) {
    return n < 0 ? 0 : n > SURFACE_SLOTS ? SURFACE_SLOTS : n;
}

#if defined(__SSE__)
// The red, green and blue of four light colours side by side (each four
// floats) as lanes.
inline void lightColorLanes(const float* colors, __m128& r, __m128& g, __m128& b) {
    __m128 c0 = _mm_loadu_ps(colors);
    __m128 c1 = _mm_loadu_ps(colors + 4);
    __m128 c2 = _mm_loadu_ps(colors + 8);
    __m128 c3 = _mm_loadu_ps(colors + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    r = c0;
    g = c1;
    b = c2;
}
#endif
