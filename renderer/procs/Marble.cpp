// marble: veins from the sine of a grain coordinate plus a turbulence sum,
// between a vein and a stone colour.
#include <cmath>

#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/SolidUtils.h"

namespace {

// Colours each sample by a weight between its vein and stone colour, taken from the sine of a
// position disturbed by summed noise. The parsed values and the derived ones share one
// MarbleBlock. The noise table, octave count and exponent come from prepare, so it must run before
// shade and again after a change of seed, turbulence or sharpness. Shade itself only reads the
// block, and the noise memos live on its stack.
constexpr int32_t kSlots = 32;
constexpr int16_t kMaxTurbulence = 10;

// kTable reaches the fields down to lineColor by offset, so each must keep the size of its type
// number there: type 34 is 32 bytes for each of 32 samples, which is exactly float[32][8].
struct MarbleBlock {
    int16_t useXYZ;
    float scale[3];
    float offset[3];
    float veinColor[kSlots][8];
    float stoneColor[kSlots][8];
    int16_t turbulence;
    int16_t grain;
    float sharpness;
    int16_t seed;
    int16_t flag;
    float shadowColor[8];
    float lineColor[8];
    // Derived by prepare.
    float table[SOLID_TABLE_SIZE];
    // At most kMaxTurbulence; zero or less means no turbulence at all.
    int16_t octaves;
    float exponent;
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"useXYZ", 2, LINK_PLAIN, offsetof(MarbleBlock, useXYZ)},
    {"scale", 9, LINK_PLAIN, offsetof(MarbleBlock, scale)},
    {"offset", 9, LINK_PLAIN, offsetof(MarbleBlock, offset)},
    {"veinColor", 34, LINK_BEFORE, offsetof(MarbleBlock, veinColor)},
    {"stoneColor", 34, LINK_BEFORE, offsetof(MarbleBlock, stoneColor)},
    {"turbulence", 2, LINK_PLAIN, offsetof(MarbleBlock, turbulence)},
    {"grain", 2, LINK_PLAIN, offsetof(MarbleBlock, grain)},
    {"sharpness", 6, LINK_PLAIN, offsetof(MarbleBlock, sharpness)},
    {"seed", 2, LINK_PLAIN, offsetof(MarbleBlock, seed)},
    {"flag", 2, LINK_PLAIN, offsetof(MarbleBlock, flag)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(MarbleBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(MarbleBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<MarbleBlock>(proc, kTable, [](MarbleBlock& b) {
        b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
        for (int32_t i = 0; i < kSlots; ++i) {
            // Only alpha is set here: the vein's rgb stays at the zeros of a new block, which
            // makes it opaque black against the white stone.
            b.veinColor[i][3] = 1.0f;
            for (int c = 0; c < 4; ++c)
                b.stoneColor[i][c] = 1.0f;
        }
        b.turbulence = 3;
        b.grain = 1;
        b.sharpness = 0.5f;
        b.seed = 1;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    // The needs are judged from element 0 of each colour, not from all 32 samples.
    const MarbleBlock& b = block<MarbleBlock>(proc);
    const float* colors[2] = {b.veinColor[0], b.stoneColor[0]};
    *needs |= solidNeeds(b.useXYZ, colors, 2);
    *outType = PROC_OUT_COLOR2;
    return 0;
}

// The parsed turbulence stays; the octaves in force are derived.
ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    MarbleBlock& b = block<MarbleBlock>(proc);
    makeSolidTable(globalsLibContext(proc->owner), b.seed, b.table);
    // The cap keeps shade inside its memo array, which has one entry for each possible octave.
    b.octaves = b.turbulence > kMaxTurbulence ? kMaxTurbulence : b.turbulence;
    float c = b.sharpness > 1.0f ? 1.0f : b.sharpness;
    // Written as a negation so that a NaN sharpness, which passes the line above unchanged, also
    // ends up as 0.
    if (!(c > 0.0f)) c = 0.0f;
    // Sharpness 0 gives 3.1, the default 0.5 gives 1.6 and 1 gives 0.1. The exponent never reaches
    // 0, where pow would return 1 for every sample and the veins would vanish.
    b.exponent = 3.1f - 3.0f * c;
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = n > kSlots ? kSlots : n;
    const MarbleBlock& b = block<MarbleBlock>(proc);
    auto* out = static_cast<float*>(output);
    NoiseMemo memos[kMaxTurbulence];
    for (int32_t i = 0; i < n; ++i) {
        float p[3];
        solidPoint(proc, ctx, i, b.useXYZ, b.scale, b.offset, p);
        float sum = 0.0f;
        float frequency = 1.0f;
        // Octave k runs at frequency 2^k with weight 1/2^k, so the default three octaves count 1,
        // 1/2 and 1/4. Each octave has its own memo, kept from sample to sample.
        for (int16_t k = 0; k < b.octaves; ++k, frequency *= 2.0f)
            sum += std::fabs(solidNoise(b.table, &memos[k], frequency * p[0], frequency * p[1],
                                        frequency * p[2])) /
                   frequency;
        // Grain 0 runs along y and 2 along z; every other value, the default 1 included, means x.
        const float g = b.grain == 0 ? p[1] : b.grain == 2 ? p[2] : p[0];
        // The absolute value keeps the base of pow from going negative, which with a fractional
        // exponent would give NaN.
        const float m = std::fabs(std::sin(g + sum));
        const float x = b.exponent == 1.0f ? m : std::pow(m, b.exponent);
        float color[4];
        // Weight 0 is pure vein and 1 pure stone. With the default exponent 1.6, a sine of 0.5
        // gives a weight of about 0.33, a third of the way to the stone.
        for (int c = 0; c < 4; ++c)
            color[c] = b.veinColor[i][c] + x * (b.stoneColor[i][c] - b.veinColor[i][c]);
        setPair(out + 8 * i, color);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("marble", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor =
                                                                    combinerGetColorOf<MarbleBlock>;
                                                            })) == 0;

} // namespace
