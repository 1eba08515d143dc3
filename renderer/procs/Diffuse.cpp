// The diffuse surface: ambient and diffuse shading only.
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Multiplies each sample's colour by the sum of an ambient and a diffuse light term. The
// parameters and the scratch arrays share one block per procedure: create fills in defaults,
// prepare keeps a copy of the first colour, and shade reads one slot per sample. The light sums
// come from shared helpers, and shade writes eight floats per sample. getColor answers from the
// same block without lighting anything.
struct DiffuseBlock {
    float color[SURFACE_SLOTS][8];
    float ka;
    float kd;
    int16_t twosided;
    float shadowColor[8];
    float lineColor[8];
    float saved[8];
    // Scratch for a single shade call, overwritten by the next one.
    float sums[SURFACE_SLOTS][3];
    float cosines[SURFACE_SLOTS];
};

// These index proc->params, so they must follow the row order of kTable; userDef, for instance, is
// row 7 in both.
enum { P_BEFORE, P_COLOR, P_KA, P_KD, P_TWOSIDED, P_SHADOW, P_LINE, P_USERDEF, P_AFTER };

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"color", 34, LINK_BEFORE, offsetof(DiffuseBlock, color)},
    {"ka", 6, LINK_PLAIN, offsetof(DiffuseBlock, ka)},
    {"kd", 6, LINK_PLAIN, offsetof(DiffuseBlock, kd)},
    {"twosided", 2, LINK_PLAIN, offsetof(DiffuseBlock, twosided)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(DiffuseBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(DiffuseBlock, lineColor)},
    {"userDef", 34, LINK_BEFORE, offsetof(DiffuseBlock, color)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<DiffuseBlock>(proc, kTable, [](DiffuseBlock& b) {
        const float red[4] = {1, 0, 0, 1};
        // Every slot gets the default, since shade reads slot i for sample i even when nothing is
        // linked.
        for (auto& pair : b.color)
            setPair(pair, red);
        b.ka = 0.3f;
        b.kd = 0.4f;
        b.twosided = 1;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const DiffuseBlock& b = block<DiffuseBlock>(proc);
    *needs |= surfaceNeeds(b.color[0], b.twosided) | 0x2000 | NEEDS_PER_SAMPLE | NEEDS_LIGHTS_FIRST;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    DiffuseBlock& b = block<DiffuseBlock>(proc);
    // Taken before any batch runs, because userDef shares its offset with color and can overwrite
    // the slots.
    std::memcpy(b.saved, b.color[0], sizeof b.saved);
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = surfaceCount(n);
    DiffuseBlock& b = block<DiffuseBlock>(proc);
    auto* out = static_cast<float*>(output);
    float ambient[3];
    ambientSum(ctx, b.ka, ambient);
    diffuseSum(ctx, n, b.kd, &b.sums[0][0], b.cosines);
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        // Light scales only the first three floats: ambient 0.3 plus diffuse 0.4 on a colour of
        // 0.5 gives 0.35. The fourth float and the second half of the pair pass through unlit.
        for (int c = 0; c < 3; ++c)
            o[c] = (ambient[c] + b.sums[i][c]) * b.color[i][c];
        o[3] = b.color[i][3];
        std::memcpy(o + 4, b.color[i] + 4, 4 * sizeof(float));
    }
    // Has to follow the loop, which still reads the slots that this refills.
    if (proc->params[P_USERDEF].link != nullptr) refillColors(&b.color[0][0], b.saved, n);
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    const DiffuseBlock& b = block<DiffuseBlock>(proc);
    const SurfaceColors source{b.color[0], b.shadowColor, b.lineColor,
                               proc->params[P_COLOR].link != nullptr};
    return surfaceGetColor(source, colors, request);
}

ZvStatus extra(Proc* /*proc*/) {
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("diffuse", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                                o.extra = extra;
                                                            })) == 0;

} // namespace
