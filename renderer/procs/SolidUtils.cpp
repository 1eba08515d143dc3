// The shared parts of the solid textures.
#include "renderer/procs/SolidUtils.h"

#include <cmath>

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/ViewBox.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/system/OurRand.h"

namespace {

constexpr float kPhi = 0.6180339f;
constexpr int32_t kMask = 0x2D6;

// Whole part toward zero, kept inside what an int32 holds.
int32_t whole(float v) {
    if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN + 128;
    if (v > 2147483520.0f) return INT32_MAX - 128;
    return int32_t(v);
}

// t - its whole part toward zero, for |t| well inside what an int32 holds
// (the hashes only see lattice indices times the golden ratio); done by
// conversion rather than a rounding call, as this runs eight times a lookup.
float frac(float t) {
    return t - float(int32_t(t));
}

// The two corner hashes of one axis.
void hashes(int32_t i, float factor, int32_t out[2]) {
    const float t = float(i) * kPhi;
    out[0] = whole(frac(t) * factor);
    out[1] = whole(frac(t + kPhi) * factor);
}

float ease(float f) {
    return f <= 0.5f ? 2.0f * f * f : 1.0f - 2.0f * (1.0f - f) * (1.0f - f);
}

float lerp(float a, float b, float t) {
    return a + t * (b - a);
}

} // namespace

void makeSolidTable(LibContext* context, int16_t seed, float table[SOLID_TABLE_SIZE]) {
    int16_t dummy = 0;
    int16_t* word = context != nullptr ? &context->magic : &dummy;
    const int16_t saved = *word;
    uint16_t state = static_cast<uint16_t>(*word);
    ourSRand(&state, static_cast<uint16_t>(seed));
    for (int32_t k = 0; k < SOLID_TABLE_SIZE; ++k)
        table[k] = float(ourRand(&state) & 0x7FFF) / 32767.0f;
    *word = saved;
}

float solidNoise(const float table[SOLID_TABLE_SIZE], float x, float y, float z) {
    NoiseMemo memo;
    return solidNoise(table, &memo, x, y, z);
}

// The hashes of one axis, from the memo when its cell is the one before.
const int32_t* axisHashes(NoiseMemo* memo, int axis, int32_t i, float factor) {
    if (!memo->valid[axis] || memo->cell[axis] != i) {
        hashes(i, factor, memo->hash[axis]);
        memo->cell[axis] = i;
        memo->valid[axis] = true;
    }
    return memo->hash[axis];
}

float solidNoise(const float table[SOLID_TABLE_SIZE], NoiseMemo* memo, float x, float y, float z) {
    const int32_t ix = whole(x);
    const int32_t iy = whole(y);
    const int32_t iz = whole(z);
    const int32_t* hx = axisHashes(memo, 0, ix, 173.0f);
    const int32_t* hy = axisHashes(memo, 1, iy, 263.0f);
    const int32_t* hz = axisHashes(memo, 2, iz, 337.0f);
    const float p = ease(x - float(ix));
    const float q = ease(y - float(iy));
    const float s = ease(z - float(iz));
    // The eight corners, mixed along x, then y, then z.
    const auto corner = [&](int a, int b, int c) { return table[(hx[a] + hy[b] + hz[c]) & kMask]; };
    const float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), p);
    const float x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), p);
    const float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), p);
    const float x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), p);
    return lerp(lerp(x00, x10, q), lerp(x01, x11, q), s);
}

void solidPoint(const Proc* proc, const ShdrContext* ctx, int32_t i, int16_t useXYZ,
                const float scale[3], const float offset[3], float point[3]) {
    point[0] = point[1] = point[2] = 0.0f;
    if (useXYZ == 1) {
        if (ctx->positions != nullptr) {
            const float* p = ctx->positions + 3 * i;
            const RenderGlobals* g =
                ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
            if (g != nullptr && g->cameraToWorld != nullptr)
                transformPoint(g->cameraToWorld, p, point);
            else
                for (int c = 0; c < 3; ++c)
                    point[c] = p[c];
            const ViewBox* box = g != nullptr ? g->viewBox : nullptr;
            if (box != nullptr)
                for (int c = 0; c < 3; ++c)
                    if (box->hi[c] != 0.0f) point[c] /= box->hi[c];
        }
    } else if (ctx->colors != nullptr) {
        for (int c = 0; c < 3; ++c)
            point[c] = ctx->colors[3 * i + c];
    }
    for (int c = 0; c < 3; ++c)
        point[c] = (point[c] + offset[c]) * scale[c];
}

int32_t solidNeeds(int16_t useXYZ, const float* const* colors, int32_t count) {
    int32_t needs = (useXYZ == 1 ? 0x1000 : 0x20000) | NEEDS_PER_SAMPLE;
    for (int32_t k = 0; k < count; ++k)
        if (colors[k][3] < 1.0f) needs |= NEEDS_TRANSPARENT;
    return needs;
}
