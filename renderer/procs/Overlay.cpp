// overlay: a foreground composited over a background through the
// foreground's filter colour. Without a background it composites over
// transparent black (the background storage starts zeroed).
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"

namespace {

// Composites two colour pairs per sample, weighting by the foreground's alpha. The foreground is
// ready when shade starts, while shade itself runs the background link, and only if at least one
// sample lets it show. Nothing is derived beforehand, so prepare has no work, and the two colour
// arrays in OverlayBlock are all that shade reads.
constexpr int32_t kSlots = 32;

struct OverlayBlock {
    float background[kSlots][8];
    float foreground[kSlots][8];
    float shadowColor[8];
    float lineColor[8];
};

// Positions in kTable, in the same order; shade uses P_BACKGROUND to run the link of that entry.
enum { P_BEFORE, P_BACKGROUND, P_FOREGROUND, P_SHADOW, P_LINE, P_AFTER };

// The foreground must stay LINK_BEFORE: its alpha decides whether the on-demand background is run
// at all.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"background", 34, LINK_ON_DEMAND, offsetof(OverlayBlock, background)},
    {"foreground", 34, LINK_BEFORE, offsetof(OverlayBlock, foreground)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(OverlayBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(OverlayBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<OverlayBlock>(proc, kTable, [](OverlayBlock& b) {
        // The default foreground is opaque, so until it is changed the background is never run.
        const float red[4] = {1, 0, 0, 1};
        for (auto& pair : b.foreground)
            setPair(pair, red);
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
    OverlayBlock& b = block<OverlayBlock>(proc);
    auto* out = static_cast<float*>(output);
    // One sample with alpha below 1 is enough to run the background, and then for all n samples.
    bool opaque = true;
    for (int32_t i = 0; i < n; ++i)
        opaque = opaque && b.foreground[i][3] >= 1.0f;
    if (!opaque) {
        const ZvStatus status = execLink(proc, ctx, P_BACKGROUND, n);
        if (status != 0) return status;
    }
    for (int32_t i = 0; i < n; ++i) {
        const float* f = b.foreground[i];
        const float* back = b.background[i];
        float* o = out + 8 * i;
        const float a = f[3];
        // An opaque sample must not touch back: if the whole batch is opaque, the link was not run
        // and the array holds older values.
        if (a >= 1.0f) {
            std::memcpy(o, f, 8 * sizeof(float));
        } else if (a <= 0.0f) {
            std::memcpy(o, back, 8 * sizeof(float));
        } else {
            for (int c = 0; c < 3; ++c) {
                // What shows through is tinted by the foreground's filter: alpha 0.25, filter 0.5,
                // background 0.8 and foreground 1 give 0.75 * 0.5 * 0.8 + 0.25 = 0.55.
                o[c] = (1.0f - a) * f[4 + c] * back[c] + a * f[c];
                o[4 + c] = back[4 + c] * f[4 + c];
            }
            // The transparencies multiply: two alphas of 0.5 leave 0.25 open and give 0.75.
            o[3] = 1.0f - (1.0f - a) * (1.0f - back[3]);
            o[7] = 0.0f;
        }
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("overlay", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanupBlockProc;
                          o.shade = shade;
                          o.getColor = combinerGetColorOf<OverlayBlock>;
                      })) == 0;

} // namespace
