// The shared parts of the colour surfaces.
#include "renderer/procs/ColorSurface.h"

#include <cstring>

#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/system/ZbVector.h"

namespace {

// Gives the colour surfaces their common steps: answering colour requests, summing ambient and
// diffuse light, and adding traced rays to finished pairs. Light entries are split by
// LIGHT_NO_DIRECTION, so ambientSum and diffuseSum each take the entries the other skips.
// castSecondaryRays works in place on pairs that already hold colour and alpha, so it has to come
// after the surface has written its output. Nothing is kept here between calls.
void white(float out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = 1.0f;
}

// A given colour, or white for a linked colour, or slot 0.
void givenOr(const float* given, const SurfaceColors& colors, float out[8]) {
    // Only the first component is tested, so a given colour cannot itself start with -1.
    if (given[0] != -1.0f)
        std::memcpy(out, given, 8 * sizeof(float));
    else if (colors.colorLinked)
        white(out);
    else
        std::memcpy(out, colors.slot0, 8 * sizeof(float));
}

} // namespace

ZvStatus surfaceGetColor(const SurfaceColors& colors, float out[8], int32_t request) {
    switch (request) {
    case PROC_COLOR_SHADOW:
        givenOr(colors.shadowColor, colors, out);
        return 0;
    case PROC_COLOR_LINE:
        givenOr(colors.lineColor, colors, out);
        return 0;
    case PROC_COLOR_INTRINSIC:
        if (colors.colorLinked) return NO_INTRINSIC_COLOR;
        std::memcpy(out, colors.slot0, 8 * sizeof(float));
        return 0;
    default:
        return 0;
    }
}

int32_t surfaceNeeds(const float* slot0, int16_t twosided) {
    int32_t needs = 0;
    // Only the first colour's alpha counts, slot0[7] has no say, and exactly 1 is opaque.
    if (slot0[3] < 1.0f) needs |= NEEDS_TRANSPARENT;
    if (twosided == 0) needs |= NEEDS_ONE_SIDED;
    return needs;
}

void ambientSum(const ShdrContext* ctx, float ka, float sum[3]) {
    sum[0] = sum[1] = sum[2] = 0.0f;
    if (ka == 0.0f) return;
    for (int16_t e = 0; e < ctx->lightCount; ++e) {
        const LightEntry& entry = ctx->lights[e];
        if ((entry.flags & LIGHT_NO_DIRECTION) == 0) continue;
        // Sample 0 stands for the whole batch, and ka is applied after the sum: entries of 0.2 and
        // 0.3 with ka 0.5 give 0.25.
        for (int c = 0; c < 3; ++c)
            sum[c] += entry.colors[0][c];
    }
    for (int c = 0; c < 3; ++c)
        sum[c] *= ka;
}

void diffuseSum(const ShdrContext* ctx, int32_t n, float kd, float* sums, float* cosines) {
    // The sums are cleared so that a caller can use them regardless; cosines is left untouched on
    // this path.
    if (kd == 0.0f || ctx->normals == nullptr) {
        std::memset(sums, 0, sizeof(float) * 3 * size_t(n));
        return;
    }
    // Sample by sample, the lights in order: each sum sees the same products
    // added in the same order as light by light; cosines ends holding the
    // last directed light's. Four samples at a time where the vector unit
    // allows, with the same operations per sample.
    const LightEntry* lights = ctx->lights;
    const int16_t count = ctx->lightCount;
    int32_t i = 0;
#if defined(__SSE__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 k = _mm_set1_ps(kd);
    // Only whole groups of four run here. With n = 10 this covers samples 0 to 7 and the scalar
    // loop finishes 8 and 9.
    for (; i + 4 <= n; i += 4) {
        __m128 nx, ny, nz;
        vecLoadFour(ctx->normals + 3 * i, nx, ny, nz);
        __m128 s0 = zero, s1 = zero, s2 = zero;
        for (int16_t e = 0; e < count; ++e) {
            const LightEntry& entry = lights[e];
            if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
            __m128 lx, ly, lz;
            vecLoadFour(entry.dirs[i], lx, ly, lz);
            const __m128 cosine = vecDotFour(nx, ny, nz, lx, ly, lz);
            // The cosine is stored before clamping, so it can be negative.
            _mm_storeu_ps(cosines + i, cosine);
            // The comparison gives an all-ones mask where the cosine is above zero, so the AND
            // keeps it there and yields 0 elsewhere. A NaN compares false and also gives 0, as in
            // the scalar loop.
            const __m128 d = _mm_and_ps(_mm_cmpgt_ps(cosine, zero), cosine);
            __m128 r, g, b;
            lightColorLanes(entry.colors[i], r, g, b);
            s0 = _mm_add_ps(s0, _mm_mul_ps(r, d));
            s1 = _mm_add_ps(s1, _mm_mul_ps(g, d));
            s2 = _mm_add_ps(s2, _mm_mul_ps(b, d));
        }
        vecStoreFour(sums + 3 * i, _mm_mul_ps(s0, k), _mm_mul_ps(s1, k), _mm_mul_ps(s2, k));
    }
#endif
    // Continues from the i the vector loop left, or from 0 when that loop is not built.
    for (; i < n; ++i) {
        const float* nrm = ctx->normals + 3 * i;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
        for (int16_t e = 0; e < count; ++e) {
            const LightEntry& entry = lights[e];
            if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
            const float* l = entry.dirs[i];
            const float cosine = nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2];
            cosines[i] = cosine;
            const float d = cosine > 0.0f ? cosine : 0.0f;
            const float* c = entry.colors[i];
            s0 += c[0] * d;
            s1 += c[1] * d;
            s2 += c[2] * d;
        }
        float* out = sums + 3 * i;
        // kd multiplies the finished sum, as in the vector loop; moving it inside would change the
        // rounding between the two.
        out[0] = s0 * kd;
        out[1] = s1 * kd;
        out[2] = s2 * kd;
    }
}

// saved must be a separate copy, not a slot of storage, because memcpy does not allow overlap.
void refillColors(float* storage, const float saved[8], int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(storage + 8 * i, saved, 8 * sizeof(float));
}

ZvStatus castSecondaryRays(Proc* proc, ShdrContext* ctx, float* out, int32_t n, float kr, float kt,
                           float ior) {
    if ((proc->linkFlags & PROC_LINK_BUSY) != 0) return 0;
    const RenderGlobals* globals = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    const Renderer* renderer = globalsRenderer(globals);
    const RayTraceHooks& rays = rayTraceHooks();
    if (globals != nullptr && globals->rootRayNode != nullptr && kt != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            float* o = out + 8 * i;
            // Written as a negation so that a NaN alpha is skipped along with opaque samples.
            if (!(o[3] < 1.0f)) continue;
            float keep[8];
            std::memcpy(keep, o, sizeof keep);
            float traced[8] = {};
            int32_t flags = TRACE_NOTHING;
            const ZvStatus status =
                rays.traceRefraction(ctx, ior, &flags, traced, i, (1.0f - o[3]) * kt);
            // The pair is put back before the status is looked at, so even a failed trace leaves
            // this sample as it was; earlier samples keep their results.
            std::memcpy(o, keep, sizeof keep);
            if (status != 0) return status;
            float alpha = o[3];
            // A negative alpha scales by its size but is stored as 0: -0.5 halves the colour.
            if (alpha < 0.0f) {
                alpha = -alpha;
                o[3] = 0.0f;
            }
            // Scaling by alpha happens even when the ray gave no colour, and touches only the
            // first colour of the pair.
            for (int c = 0; c < 3; ++c)
                o[c] *= alpha;
            if ((flags & TRACE_GAVE_COLOR) == 0) continue;
            for (int c = 0; c < 3; ++c)
                traced[c] *= kt;
            // Without a combineAlt the traced colour is dropped and the scaled colour stands.
            if (renderer != nullptr && renderer->combineAlt != nullptr)
                renderer->combineAlt(o, traced, o);
        }
    }
    // Reflection comes second, so it adds on top of the refracted result, for opaque samples too.
    // Alpha stays unchanged: kr 0.5 and a traced 0.4 add 0.2.
    if (kr != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            float* o = out + 8 * i;
            float keep[8];
            std::memcpy(keep, o, sizeof keep);
            float traced[8] = {};
            int32_t flags = TRACE_NOTHING;
            const ZvStatus status = rays.traceReflection(ctx, &flags, traced, i, kr);
            std::memcpy(o, keep, sizeof keep);
            if (status != 0) return status;
            if ((flags & TRACE_GAVE_COLOR) == 0) continue;
            for (int c = 0; c < 3; ++c)
                o[c] += kr * traced[c];
        }
    }
    return 0;
}
