// The flat surface: the colour alone, no lighting.
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Hands out the surface colours exactly as the block holds them. create fills every slot with red,
// prepare keeps a copy of the first, and shade copies one slot per sample to the output. When
// userDef is linked, shade finally refills the slots from the kept copy. getColor works from the
// first slot and the shadow and line colours.
struct FlatBlock {
    float color[SURFACE_SLOTS][8];
    int16_t twosided;
    float shadowColor[8];
    float lineColor[8];
    float saved[8];
};

// Must match the row order of kTable, as shade and getColor use these to index proc->params;
// userDef comes third here.
enum { P_BEFORE, P_COLOR, P_USERDEF, P_TWOSIDED, P_SHADOW, P_LINE, P_AFTER };

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"color", 34, LINK_BEFORE, offsetof(FlatBlock, color)},
    {"userDef", 34, LINK_BEFORE, offsetof(FlatBlock, color)},
    {"twosided", 2, LINK_PLAIN, offsetof(FlatBlock, twosided)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(FlatBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(FlatBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<FlatBlock>(proc, kTable, [](FlatBlock& b) {
        const float red[4] = {1, 0, 0, 1};
        // Unlinked colours are still read slot by slot, so one filled slot would not do.
        for (auto& pair : b.color)
            setPair(pair, red);
        b.twosided = 1;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const FlatBlock& b = block<FlatBlock>(proc);
    *needs |= surfaceNeeds(b.color[0], b.twosided);
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    FlatBlock& b = block<FlatBlock>(proc);
    // userDef writes to the same storage as color, so the pair is saved before a batch can replace
    // it.
    std::memcpy(b.saved, b.color[0], sizeof b.saved);
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* /*ctx*/, void* output, int32_t n) {
    n = surfaceCount(n);
    FlatBlock& b = block<FlatBlock>(proc);
    // Slots and output share one layout of eight floats per sample, so a single copy does: 4
    // samples move 32 floats.
    std::memcpy(output, b.color, sizeof(float) * 8 * size_t(n));
    // Only after the copy may the slots be overwritten.
    if (proc->params[P_USERDEF].link != nullptr) refillColors(&b.color[0][0], b.saved, n);
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    const FlatBlock& b = block<FlatBlock>(proc);
    const SurfaceColors source{b.color[0], b.shadowColor, b.lineColor,
                               proc->params[P_COLOR].link != nullptr};
    return surfaceGetColor(source, colors, request);
}

[[maybe_unused]] const bool kRegistered = registerProcClass("flat", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                            })) == 0;

} // namespace
