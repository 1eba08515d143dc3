// ramp: a 256-entry grey ramp indexed by one of the batch's extras. The
// range is clamped into 0 .. 255; zeros are written first, then the rise,
// then the ones, so a range whose end lies before its start is a step.
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Turns one extra per sample into a grey level through a table built ahead of shading. Parsed
// parameters land in the RampBlock, prepare clamps the range there and fills the table, and shade
// only looks entries up. Prepare must therefore run before shade, and again after a range change.
constexpr int32_t kEntries = 256;

struct RampBlock {
    char name[32]; // read by nothing
    int32_t range[2];
    int32_t slot;
    float shadowColor[8];
    float lineColor[8];
    float table[kEntries][4]; // made by prepare
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"name", 25, LINK_PLAIN, offsetof(RampBlock, name)},
    {"ramp", 15, LINK_PLAIN, offsetof(RampBlock, range)},
    {"slot", 3, LINK_PLAIN, offsetof(RampBlock, slot)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(RampBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(RampBlock, lineColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<RampBlock>(proc, kTable, [](RampBlock& b) {
        b.range[1] = 255;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x100000 | NEEDS_PER_SAMPLE | NEEDS_TRANSPARENT;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

int32_t clampEntry(int32_t k) {
    return k < 0 ? 0 : k > kEntries - 1 ? kEntries - 1 : k;
}

void setEntry(float* entry, float value) {
    const float v = value >= 1.0f ? 1.0f : value;
    for (int c = 0; c < 4; ++c)
        entry[c] = v;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    RampBlock& b = block<RampBlock>(proc);
    b.range[0] = clampEntry(b.range[0]);
    // The clamped ends are written back to the parameter storage, so preparing again gives the
    // same table.
    b.range[1] = clampEntry(b.range[1]);
    const int32_t start = b.range[0];
    const int32_t end = b.range[1];
    for (int32_t k = 0; k < start; ++k)
        setEntry(b.table[k], 0.0f);
    if (end > start) {
        // Entry start gets 0 and entry end gets 1 from the last loop: range 100 to 104 gives 0,
        // 0.25, 0.5, 0.75, then 1.
        const float step = 1.0f / float(end - start);
        float t = 0.0f;
        for (int32_t k = start; k < end; ++k, t += step)
            setEntry(b.table[k], t);
    }
    // Runs last so that it overwrites zeros when end lies below start: range 200 to 100 leaves 0
    // up to entry 99 and 1 from entry 100.
    for (int32_t k = end; k < kEntries; ++k)
        setEntry(b.table[k], 1.0f);
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    const RampBlock& b = block<RampBlock>(proc);
    // Checked before any output is written; a negative slot would index in front of the extras.
    if (b.slot < 0 || ctx->extras == nullptr || ctx->extraCount <= b.slot)
        return INSUFFICIENT_EXTRAS;
    auto* out = static_cast<float*>(output);
    // Each slot's values are contiguous, capacity floats apart: with capacity 32, slot 2 starts at
    // float 64. Widening first keeps the product from overflowing 32 bits.
    const float* extras = ctx->extras + int64_t(b.slot) * ctx->capacity;
    for (int32_t i = 0; i < n; ++i) {
        float x = extras[i];
        // The negated test also sends NaN to 0, which would otherwise reach the integer
        // conversion.
        if (!(x > 0.0f)) x = 0.0f;
        if (x > 1.0f) x = 1.0f;
        // The index truncates and stays within 0 to 255: 0.5 gives 127.5, hence entry 127. Output
        // advances eight floats per sample.
        setPair(out + 8 * i, b.table[int32_t(x * 255.0f)]);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("ramp", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor =
                                                                    combinerGetColorOf<RampBlock>;
                                                            })) == 0;

} // namespace
