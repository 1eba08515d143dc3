// The shadow carrier: the colour, light and facing of a shadow-volume face,
// read by the span walk straight from the private block. It is never
// prepared nor shaded (both slots stay empty; callers test them).
#include <cstdint>

#include "renderer/procs/ProcBlock.h"

namespace {

// The layout the span walk reads.
struct ShadowBlock {
    int32_t light;    // index of the light entry in the instance's list
    int32_t backface; // 0 a face turned towards the eye, 1 one turned away
    float color[4];
};
static_assert(sizeof(ShadowBlock) == 24, "the shadow carrier's block is 24 bytes");
static_assert(offsetof(ShadowBlock, color) == 8, "the colour follows the two words");

const StaticParam kTable[] = {
    {"light", 3, LINK_PLAIN, offsetof(ShadowBlock, light)},
    {"backface", 3, LINK_PLAIN, offsetof(ShadowBlock, backface)},
    {"color", 13, LINK_PLAIN, offsetof(ShadowBlock, color)},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<ShadowBlock>(proc, kTable, [](ShadowBlock& b) {
        for (float& c : b.color)
            c = 1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* /*needs*/, int16_t* outType) {
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t /*request*/) {
    setPair(colors, block<ShadowBlock>(proc).color);
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("shadow", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = nullptr;
                                                                o.shade = nullptr;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.getColor = getColor;
                                                            })) == 0;

} // namespace
