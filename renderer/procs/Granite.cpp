// granite: a mosaic of four colours chosen by competing noise values, in
// one pass or, from a sharpness of 0.5, two passes at two frequencies; below
// 0.5 the mosaic fades into the amount-weighted mean of the colours.
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/SolidUtils.h"

namespace {

// Picks one of four colours for each sample by comparing four weighted noise values at its solid
// point. prepare builds the noise table from the seed and scales the amounts into weights, both of
// which choose reads. shade calls choose at frequency 10 and, when sharpness is high enough, again
// at 40, blending the two picks; otherwise it blends the first pick with the mean. The colours are
// held per sample, so a linked colour can vary across the batch.
constexpr int32_t kSlots = 32;

struct GraniteBlock {
    int16_t useXYZ;
    float scale[3];
    float offset[3];
    // Indexed by colour, then sample, then the eight floats of a pair.
    float colors[4][kSlots][8];
    float amounts[4];
    float sharpness;
    int16_t seed;
    int16_t flag;
    float shadowColor[8];
    float lineColor[8];
    // Derived by prepare.
    float table[SOLID_TABLE_SIZE];
    float weights[4]; // the amounts over the largest
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"useXYZ", 2, LINK_PLAIN, offsetof(GraniteBlock, useXYZ)},
    {"scale", 9, LINK_PLAIN, offsetof(GraniteBlock, scale)},
    {"offset", 9, LINK_PLAIN, offsetof(GraniteBlock, offset)},
    {"color1", 34, LINK_BEFORE, offsetof(GraniteBlock, colors[0])},
    {"color2", 34, LINK_BEFORE, offsetof(GraniteBlock, colors[1])},
    {"color3", 34, LINK_BEFORE, offsetof(GraniteBlock, colors[2])},
    {"color4", 34, LINK_BEFORE, offsetof(GraniteBlock, colors[3])},
    {"amount1", 6, LINK_PLAIN, offsetof(GraniteBlock, amounts[0])},
    {"amount2", 6, LINK_PLAIN, offsetof(GraniteBlock, amounts[1])},
    {"amount3", 6, LINK_PLAIN, offsetof(GraniteBlock, amounts[2])},
    {"amount4", 6, LINK_PLAIN, offsetof(GraniteBlock, amounts[3])},
    {"sharpness", 6, LINK_PLAIN, offsetof(GraniteBlock, sharpness)},
    {"seed", 2, LINK_PLAIN, offsetof(GraniteBlock, seed)},
    {"flag", 2, LINK_PLAIN, offsetof(GraniteBlock, flag)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(GraniteBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(GraniteBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<GraniteBlock>(proc, kTable, [](GraniteBlock& b) {
        b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
        const float defaults[4] = {1.0f, 0.5f, 0.0f, 0.7f};
        for (int k = 0; k < 4; ++k) {
            for (int32_t i = 0; i < kSlots; ++i) {
                b.colors[k][i][0] = b.colors[k][i][1] = b.colors[k][i][2] = defaults[k];
                b.colors[k][i][3] = 1.0f;
            }
            b.amounts[k] = 1.0f;
        }
        b.sharpness = 1.0f;
        b.seed = 1;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const GraniteBlock& b = block<GraniteBlock>(proc);
    const float* colors[4] = {b.colors[0][0], b.colors[1][0], b.colors[2][0], b.colors[3][0]};
    *needs |= solidNeeds(b.useXYZ, colors, 4);
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    GraniteBlock& b = block<GraniteBlock>(proc);
    // The table depends on the seed, so a changed seed takes effect only after another prepare.
    makeSolidTable(globalsLibContext(proc->owner), b.seed, b.table);
    float largest = b.amounts[0];
    for (float a : b.amounts)
        largest = a > largest ? a : largest;
    // Scales the largest amount to 1: amounts 1, 2, 4, 1 become 0.25, 0.5, 1, 0.25. If the largest
    // is 0 the amounts are kept, which avoids dividing by zero.
    for (int k = 0; k < 4; ++k)
        b.weights[k] = largest != 0.0f ? b.amounts[k] / largest : b.amounts[k];
    return 0;
}

// The colour one pass chooses at frequency w, or -1 when it chooses none.
int choose(const GraniteBlock& b, NoiseMemo memo[4], const float p[3], float w) {
    const float x = w * p[0];
    const float y = w * p[1];
    const float z = w * p[2];
    // One table yields four different values because each call permutes or averages the
    // coordinates. Each has its own memo, since each follows its own path of points.
    float f = solidNoise(b.table, &memo[0], x, y, z);
    float g = solidNoise(b.table, &memo[1], z, x, y);
    float h = solidNoise(b.table, &memo[2], y, z, x);
    float i = solidNoise(b.table, &memo[3], (y + x) / 2.0f, (x + z) / 2.0f, (y + z) / 2.0f);
    // Tests the unweighted sum, so the amounts do not affect whether a pass chooses. The limit is
    // 6 at frequency 10 and 1.5 at 40, and a NaN sum also counts as no choice.
    if (!(f + g + h < 60.0f / w)) return -1;
    f *= b.weights[0];
    g *= b.weights[1];
    h *= b.weights[2];
    i *= b.weights[3];
    // A winner must be strictly largest, so ties fall to the fourth colour: if f and g are both
    // 0.8 and lead, the result is 3.
    if (f > g && f > h && f > i) return 0;
    if (g > f && g > h && g > i) return 1;
    if (h > f && h > g && h > i) return 2;
    return 3;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    // Each colour has kSlots entries, so samples beyond 32 are not written.
    n = n > kSlots ? kSlots : n;
    const GraniteBlock& b = block<GraniteBlock>(proc);
    auto* out = static_cast<float*>(output);
    float total = 0.0f;
    for (float a : b.weights)
        total += a;
    // Kept outside the loop so that they carry over from sample to sample, with a separate set for
    // each frequency.
    NoiseMemo coarse[4];
    NoiseMemo fine[4];
    for (int32_t s = 0; s < n; ++s) {
        float p[3];
        solidPoint(proc, ctx, s, b.useXYZ, b.scale, b.offset, p);
        int chosen = choose(b, coarse, p, 10.0f);
        // The first pass must settle on some colour, so no choice means the fourth.
        if (chosen < 0) chosen = 3;
        float color[4];
        std::memcpy(color, b.colors[chosen][s], sizeof color);
        if (b.sharpness >= 0.5f) {
            const int second = choose(b, fine, p, 40.0f);
            // When the fine pass chooses nothing, the coarse colour stands in and the move below
            // changes nothing.
            const float* next = b.colors[second < 0 ? chosen : second][s];
            // Sharpness 0.5 gives 0, keeping the coarse colour; 0.75 gives 0.5, and 1 goes all the
            // way to the fine one.
            const float move = b.sharpness == 1.0f ? 1.0f : 2.0f * b.sharpness - 1.0f;
            for (int c = 0; c < 4; ++c)
                color[c] += move * (next[c] - color[c]);
        } else {
            // Amounts that sum to nothing weigh the colours alike.
            float mean[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // The shares add up to 1, so the mean keeps the colours' brightness: weights 1, 1,
                // 0.5, 0.5 give shares of 1/3, 1/3, 1/6 and 1/6.
                const float weight = total != 0.0f ? b.weights[k] / total : 0.25f;
                for (int c = 0; c < 4; ++c)
                    mean[c] += weight * b.colors[k][s][c];
            }
            // Sharpness 0 leaves just the mean and 0.25 goes halfway to the chosen colour. Near
            // 0.5 the full colour is reached, so this branch meets the two-pass one without a
            // jump.
            for (int c = 0; c < 4; ++c)
                color[c] = mean[c] + 2.0f * b.sharpness * (color[c] - mean[c]);
        }
        setPair(out + 8 * s, color);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("granite", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanupBlockProc;
                          o.shade = shade;
                          o.getColor = combinerGetColorOf<GraniteBlock>;
                      })) == 0;

} // namespace
