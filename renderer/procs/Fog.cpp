// The fog atmosphere: mixes a fog colour into every shaded sample by depth.
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Fades samples towards the fog colour by a share that changes linearly with depth. prepare
// condenses the distances and percentages into a slope, which shade applies to each sample's z.
// shade edits the context's colour pairs in place, so the surface must have filled them
// beforehand.
struct FogBlock {
    float nearDist;
    float farDist;
    float nearPct;
    float farPct;
    float color[4]; // alpha not used
    float slope;    // derived by prepare
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"nearDist", 6, LINK_PLAIN, offsetof(FogBlock, nearDist)},
    {"farDist", 6, LINK_PLAIN, offsetof(FogBlock, farDist)},
    {"nearPct", 6, LINK_PLAIN, offsetof(FogBlock, nearPct)},
    {"farPct", 6, LINK_PLAIN, offsetof(FogBlock, farPct)},
    {"color", 13, LINK_PLAIN, offsetof(FogBlock, color)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

// Depths closer than this count as one distance: the mix is then nearPct.
constexpr float kMinRange = 0.0004f;

ZvStatus create(Proc* proc) {
    return createBlockProc<FogBlock>(proc, kTable, [](FogBlock& b) {
        b.nearDist = 100.0f;
        b.farDist = 32768.0f;
        b.nearPct = 0.0f;
        b.farPct = 1.0f;
        b.color[0] = b.color[1] = b.color[2] = 0.7f;
        b.color[3] = 1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x1000;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    FogBlock& b = block<FogBlock>(proc);
    const float d = b.farDist - b.nearDist;
    // The defaults give 1 / 32668 per unit of depth. A far distance at or before the near one
    // yields slope 0, so the share stays at nearPct and nothing is divided by zero.
    b.slope = d >= kMinRange ? (b.farPct - b.nearPct) / d : 0.0f;
    return 0;
}

// Works on the batch's own output block, whatever output it is handed.
ZvStatus shade(Proc* proc, ShdrContext* ctx, void* /*out*/, int32_t n) {
    const FogBlock& b = block<FogBlock>(proc);
    // With nothing to mix into, or no depths, the batch is left as it is and counts as a success.
    if (ctx->colorPairs == nullptr || ctx->positions == nullptr) return 0;
    for (int32_t i = 0; i < n; ++i) {
        const float z = ctx->positions[3 * i + 2];
        // With the defaults, a depth of 16434 lies halfway and gives 0.5. The clamp below takes
        // nearPct as the lower bound, so the percentages should rise from near to far.
        float f = b.nearPct + b.slope * (z - b.nearDist);
        if (f < b.nearPct)
            f = b.nearPct;
        else if (f > b.farPct)
            f = b.farPct;
        // Written as a negation so that a NaN share also leaves the sample alone.
        if (!(f > 0.0f)) continue;
        float* pair = ctx->colorPairs + 8 * i;
        // A share of 0.25 turns 0.4 into 0.75 * 0.4 + 0.25 * 0.7 = 0.475.
        for (int c = 0; c < 3; ++c)
            pair[c] = (1.0f - f) * pair[c] + f * b.color[c];
        // A negative alpha takes the fog's share outright. Otherwise the two coverages combine:
        // 0.5 fog over alpha 0.5 gives 0.75, and the result cannot exceed 1 while both lie in
        // 0..1.
        pair[3] = pair[3] < 0.0f ? f : 1.0f - (1.0f - f) * (1.0f - pair[3]);
        for (int c = 0; c < 3; ++c)
            pair[4 + c] *= b.color[c];
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("fog", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                            })) == 0;

} // namespace
