// lirp: a per-sample linear blend of two linked results; a batch wholly on
// one side runs only that side.
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"

namespace {

// Room for one batch: shade cuts n down to this before it touches the arrays, so no loop or copy
// runs past their ends.
constexpr int32_t kSlots = 32;

struct LirpBlock {
    float shader0[kSlots][8];
    float shader1[kSlots][8];
    float blend[kSlots];
    float shadowColor[8];
    float lineColor[8];
};

// execLink indexes the Proc's parameters with these values, so their order must stay that of the
// entries in kTable.
enum { P_BEFORE, P_SHADER0, P_SHADER1, P_BLEND, P_SHADOW, P_LINE, P_AFTER };

// blend is a before link, so a linked weight has been worked out by the time shade reads it; the
// two shaders are on demand and run only when shade calls execLink for them.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"shader0", 34, LINK_ON_DEMAND, offsetof(LirpBlock, shader0)},
    {"shader1", 34, LINK_ON_DEMAND, offsetof(LirpBlock, shader1)},
    {"blend", 26, LINK_BEFORE, offsetof(LirpBlock, blend)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(LirpBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(LirpBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

// With nothing set or linked, the weights are all 1, so shade takes the shader1 side and copies
// its ones.
ZvStatus create(Proc* proc) {
    return createBlockProc<LirpBlock>(proc, kTable, [](LirpBlock& b) {
        for (auto& pair : b.shader1)
            for (float& c : pair)
                c = 1.0f;
        for (float& w : b.blend)
            w = 1.0f;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* /*needs*/, int16_t* outType) {
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* /*proc*/, int32_t /*prepFlags*/) {
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = n > kSlots ? kSlots : n;
    LirpBlock& b = block<LirpBlock>(proc);
    auto* out = static_cast<float*>(output);
    bool allOne = true;
    bool allZero = true;
    // For this test a weight beyond 0..1 counts as the nearer end: 1 and 1.5 together run shader1
    // alone, while 1 and 0.5 need both sides. A batch of 0 samples leaves both flags true and
    // takes the shader1 side with nothing to copy.
    for (int32_t i = 0; i < n; ++i) {
        allOne = allOne && b.blend[i] >= 1.0f;
        allZero = allZero && b.blend[i] <= 0.0f;
    }
    if (allOne || allZero) {
        const int side = allOne ? P_SHADER1 : P_SHADER0;
        const ZvStatus status = execLink(proc, ctx, side, n);
        if (status != 0) return status;
        std::memcpy(out, allOne ? b.shader1 : b.shader0, sizeof(float) * 8 * size_t(n));
        return 0;
    }
    // Both sides shade the same batch, so the guard is set up before the first and restored after
    // each, even after a failed one, before the status is looked at.
    GeometryGuard guard(proc, ctx);
    if (guard.status() != 0) return guard.status();
    ZvStatus status = execLink(proc, ctx, P_SHADER0, n);
    guard.restore();
    if (status == 0) status = execLink(proc, ctx, P_SHADER1, n);
    guard.restore();
    if (status != 0) return status;
    for (int32_t i = 0; i < n; ++i) {
        const float w = b.blend[i];
        blendPairs(b.shader0[i], b.shader1[i], w, out + 8 * i);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("lirp", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor =
                                                                    combinerGetColorOf<LirpBlock>;
                                                            })) == 0;

} // namespace
