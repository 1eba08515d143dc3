// The ambient light: a constant colour without direction.
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Supplies a light whose colour is the same at every sample and which has no direction. Setup
// announces the missing direction, shade copies the block's colour to each sample, and lightDir
// answers with a status instead of writing directions.
struct AmbientBlock {
    float color[4];
    float intensity; // accepted, no effect
    int16_t flags;   // the query word
};

const StaticParam kTable[] = {
    {"color", 13, LINK_PLAIN, offsetof(AmbientBlock, color)},
    {"intensity", 6, LINK_PLAIN, offsetof(AmbientBlock, intensity)},
    {"flags", 2, LINK_PLAIN, offsetof(AmbientBlock, flags)},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<AmbientBlock>(proc, kTable, [](AmbientBlock& b) {
        // All four components start at 1, so an ambient light without options is white.
        for (float& c : b.color)
            c = 1.0f;
        b.intensity = 1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= NEEDS_NO_DIRECTION;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* /*ctx*/, void* out, int32_t n) {
    const AmbientBlock& b = block<AmbientBlock>(proc);
    auto* colors = static_cast<float*>(out);
    // Writes four floats per sample, so out must hold 4 x n of them; n = 0 writes nothing. The
    // intensity is not applied here.
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(colors + 4 * i, b.color, sizeof b.color);
    return 0;
}

ZvStatus lightDir(Proc* /*proc*/, ShdrContext* /*ctx*/, void* /*out*/, int32_t /*n*/) {
    // The status itself is the answer: out stays untouched and must not be read as directions.
    return LIGHT_HAS_NO_DIRECTION;
}

ZvStatus query(Proc* proc, int16_t* flags) {
    *flags = block<AmbientBlock>(proc).flags;
    return 0;
}

// Registers at load under the name "ambient", which must match the table entry exactly.
[[maybe_unused]] const bool kRegistered = registerProcClass("ambient", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.lightDir = lightDir;
                                                                o.query = query;
                                                            })) == 0;

} // namespace
