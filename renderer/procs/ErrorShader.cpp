// The error procedure: paints the samples of a failed surface in one colour,
// which the renderer sets through its private block. It starts opaque red.
#include "renderer/procs/ProcBlock.h"

namespace {

struct ErrorBlock {
    float color[4];
};

const StaticParam kTable[] = {{nullptr, 0, 0, 0}};

ZvStatus create(Proc* proc) {
    return createBlockProc<ErrorBlock>(proc, kTable, [](ErrorBlock& b) {
        b.color[0] = 1.0f;
        b.color[3] = 1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* /*needs*/, int16_t* outType) {
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* /*ctx*/, void* out, int32_t n) {
    auto* pairs = static_cast<float*>(out);
    for (int32_t i = 0; i < n; ++i)
        setPair(pairs + 8 * i, block<ErrorBlock>(proc).color);
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t /*request*/) {
    setPair(colors, block<ErrorBlock>(proc).color);
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("errorShader", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.cleanup = cleanupBlockProc;
                          o.shade = shade;
                          o.getColor = getColor;
                      })) == 0;

} // namespace
