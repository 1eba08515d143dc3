// The cinterp surface: the batch's interpolated vertex colour (its 4-vector)
// in both colours of the pair.
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Copies each sample's interpolated 4-vector from the context into both colours of its output
// pair, with no state carried between batches. The block holds only the shadow and line colours,
// which shade ignores and getColor answers from. setup asks for the per-sample data that shade
// then reads.
struct CinterpBlock {
    float shadowColor[8];
    float lineColor[8];
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"shadowColor", 14, LINK_PLAIN, offsetof(CinterpBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(CinterpBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<CinterpBlock>(proc, kTable, [](CinterpBlock& b) {
        // A first component of -1 marks a colour as not given; surfaceGetColor tests only that
        // component, the rest are filled alike.
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x40000 | NEEDS_PER_SAMPLE | NEEDS_TRANSPARENT;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* /*proc*/, int32_t /*prepFlags*/) {
    return 0;
}

ZvStatus shade(Proc* /*proc*/, ShdrContext* ctx, void* output, int32_t n) {
    // Answered before anything is written, so the output keeps its former contents.
    if (ctx->fourVecs == nullptr) return INFO_MISSING;
    auto* out = static_cast<float*>(output);
    // Input advances by 4 floats and output by 8: sample 2 reads from float 8 and writes from
    // float 16. The output must have room for n pairs.
    for (int32_t i = 0; i < n; ++i)
        setPair(out + 8 * i, ctx->fourVecs + 4 * i);
    return 0;
}

// Without a colour of its own: given colours or white; no intrinsic colour.
ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    const CinterpBlock& b = block<CinterpBlock>(proc);
    static const float kWhite[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Passing true for colorLinked gives white for colours not given and NO_INTRINSIC_COLOR for
    // request 3, so kWhite only fills the slot0 place and is not read.
    const SurfaceColors source{kWhite, b.shadowColor, b.lineColor, true};
    return surfaceGetColor(source, colors, request);
}

ZvStatus extra(Proc* /*proc*/) {
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("cinterp", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                                o.extra = extra;
                                                            })) == 0;

} // namespace
