// wood: concentric rings around a grain axis, their shape and width varied
// by noise, between a light and a dark colour.
#include <cmath>

#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/SolidUtils.h"

namespace {

// Colours each sample by its distance from a line through the centre. Prepare turns the parameters
// into the noise table, the curve values and the scaled centre that shade reads, so a changed
// seed, ratio, scale or centre takes full effect only after another prepare. Shade moves the point
// by noise, scales its distance into a ring count, keeps the fraction and turns that into a mix of
// the two colours.
constexpr int32_t kSlots = 32;

struct WoodBlock {
    int16_t useXYZ;
    float scale[3];
    float offset[3];
    float center[3];
    float darkColor[kSlots][8];
    float lightColor[kSlots][8];
    int16_t grain;
    float lightDarkRatio;
    float ringDensity;
    float ringShapeVariation;
    float ringWidthVariation;
    int16_t seed;
    int16_t flag;
    float shadowColor[8];
    float lineColor[8];
    // Derived by prepare.
    float table[SOLID_TABLE_SIZE];
    float exponent;
    float darkThreshold;
    float scaledCenter[3];
};

// Each row ties a name to a byte offset in WoodBlock, so a field and its row must change together;
// the null name ends the table.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"useXYZ", 2, LINK_PLAIN, offsetof(WoodBlock, useXYZ)},
    {"scale", 9, LINK_PLAIN, offsetof(WoodBlock, scale)},
    {"offset", 9, LINK_PLAIN, offsetof(WoodBlock, offset)},
    {"center", 9, LINK_PLAIN, offsetof(WoodBlock, center)},
    {"darkColor", 34, LINK_BEFORE, offsetof(WoodBlock, darkColor)},
    {"lightColor", 34, LINK_BEFORE, offsetof(WoodBlock, lightColor)},
    {"grain", 2, LINK_PLAIN, offsetof(WoodBlock, grain)},
    {"lightDarkRatio", 6, LINK_PLAIN, offsetof(WoodBlock, lightDarkRatio)},
    {"ringDensity", 6, LINK_PLAIN, offsetof(WoodBlock, ringDensity)},
    {"ringShapeVariation", 6, LINK_PLAIN, offsetof(WoodBlock, ringShapeVariation)},
    {"ringWidthVariation", 6, LINK_PLAIN, offsetof(WoodBlock, ringWidthVariation)},
    {"seed", 2, LINK_PLAIN, offsetof(WoodBlock, seed)},
    {"flag", 2, LINK_PLAIN, offsetof(WoodBlock, flag)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(WoodBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(WoodBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

// Sets four of the eight floats in a slot; the other four keep what they held.
void fillFirst(float (*slots)[8], float r, float g, float b, float a) {
    for (int32_t i = 0; i < kSlots; ++i) {
        slots[i][0] = r;
        slots[i][1] = g;
        slots[i][2] = b;
        slots[i][3] = a;
    }
}

ZvStatus create(Proc* proc) {
    return createBlockProc<WoodBlock>(proc, kTable, [](WoodBlock& b) {
        b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
        fillFirst(b.darkColor, 0.3f, 0.2f, 0.0f, 1.0f);
        fillFirst(b.lightColor, 0.8f, 0.6f, 0.2f, 1.0f);
        b.grain = 1;
        b.lightDarkRatio = 0.5f;
        b.ringDensity = 6.0f;
        b.ringShapeVariation = 0.2f;
        b.ringWidthVariation = 0.4f;
        b.seed = 1;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const WoodBlock& b = block<WoodBlock>(proc);
    const float* colors[2] = {b.darkColor[0], b.lightColor[0]};
    *needs |= solidNeeds(b.useXYZ, colors, 2);
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    WoodBlock& b = block<WoodBlock>(proc);
    makeSolidTable(globalsLibContext(proc->owner), b.seed, b.table);
    float c = b.lightDarkRatio > 1.0f ? 1.0f : b.lightDarkRatio;
    // Written as a negation so that a NaN ratio also becomes 0.
    if (!(c > 0.0f)) c = 0.0f;
    // The default ratio 0.5 gives an exponent of 1.6 and a threshold of 0.1375; a ratio of 1 gives
    // 3.1 and 0.55. The threshold thus stays under 0.75, where the dark ramp ends, and the ramp's
    // width cannot reach zero.
    b.exponent = 3.1f - 3.0f * (1.0f - c);
    b.darkThreshold = 0.55f * c * c;
    for (int k = 0; k < 3; ++k)
        b.scaledCenter[k] = b.scale[k] * b.center[k];
    return 0;
}

// w - floor(w); by conversion where the value fits, as a rounding call
// costs more than the rest of a ring.
float ringFraction(float w) {
    // Converting a float outside the int32_t range is undefined, so large values and NaN take the
    // floor call. Conversion truncates towards zero: -2.3 leaves -0.3, which the added 1 turns
    // into 0.7.
    if (w > -1.0e9f && w < 1.0e9f) {
        const float whole = float(int32_t(w));
        const float f = w - whole;
        return f < 0.0f ? f + 1.0f : f;
    }
    return w - std::floor(w);
}

// v^2 (3 - 2v) of where f lies between lo and hi; 0 below, 1 above.
float smoothStep(float f, float lo, float hi) {
    if (f < lo) return 0.0f;
    if (f > hi) return 1.0f;
    const float v = (f - lo) / (hi - lo);
    return v * v * (3.0f - 2.0f * v);
}

} // namespace

// The dark share of a ring fraction.
float woodDarkShare(float f, float darkThreshold, float exponent) {
    // Dark ramps up from the threshold to 0.75 and falls off between 0.85 and 0.95, so both ends
    // of a ring are light and the wrap to the next ring shows no seam. With exponent 1.6, a
    // fraction of 0.9 gives s1 = 1, s2 = 0.5 and a share of about 0.33.
    const float s1 = f < darkThreshold ? 0.0f : smoothStep(f, darkThreshold, 0.75f);
    const float s2 = smoothStep(f, 0.85f, 0.95f);
    const float m = (1.0f - s2) * s1;
    return exponent == 1.0f ? m : std::pow(m, exponent);
}

namespace {

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    // The colour arrays hold kSlots samples, so a larger batch is cut to that.
    n = n > kSlots ? kSlots : n;
    const WoodBlock& b = block<WoodBlock>(proc);
    auto* out = static_cast<float*>(output);
    const float* k = b.scaledCenter;
    NoiseMemo shape;
    NoiseMemo ring;
    for (int32_t i = 0; i < n; ++i) {
        float p[3];
        solidPoint(proc, ctx, i, b.useXYZ, b.scale, b.offset, p);
        const float shift = solidNoise(b.table, &shape, p[0], p[1], p[2]) * b.ringShapeVariation;
        for (float& c : p)
            c += shift;
        // The grain picks the coordinate left out of the distance: 0 is x, 2 is z, any other value
        // y.
        float r = 0.0f;
        if (b.grain == 0)
            r = std::sqrt((p[1] - k[1]) * (p[1] - k[1]) + (p[2] - k[2]) * (p[2] - k[2]));
        else if (b.grain == 2)
            r = std::sqrt((p[0] - k[0]) * (p[0] - k[0]) + (p[1] - k[1]) * (p[1] - k[1]));
        else
            r = std::sqrt((p[0] - k[0]) * (p[0] - k[0]) + (p[2] - k[2]) * (p[2] - k[2]));
        // The width noise depends on the radius alone, so it is the same all round a ring. With
        // density 6 and radius 0.5, t is 3; noise of 0.25 at variation 0.4 makes w 3.1, whose
        // fraction 0.1 lies under the default threshold and gives the pure light colour.
        const float t = b.ringDensity * r;
        const float w =
            std::fabs(solidNoise(b.table, &ring, t, 0.0f, 0.0f)) * b.ringWidthVariation + t;
        const float f = ringFraction(w);
        const float x = woodDarkShare(f, b.darkThreshold, b.exponent);
        float color[4];
        for (int c = 0; c < 4; ++c)
            color[c] = b.lightColor[i][c] + x * (b.darkColor[i][c] - b.lightColor[i][c]);
        setPair(out + 8 * i, color);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("wood", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor =
                                                                    combinerGetColorOf<WoodBlock>;
                                                            })) == 0;

} // namespace
