// The flat vertex-colour surface: one colour for the whole batch from the
// first seven floats of the extras (RGBA, then the second colour's RGB).
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/VertexColorSurface.h"

namespace {

constexpr int32_t kFloats = 7;

// The array must hold the seven floats it reads, also on a small batch.
ZvStatus shade(Proc* /*proc*/, ShdrContext* ctx, void* output, int32_t n) {
    if (!hasExtras(ctx, 1) || ctx->extraCount * ctx->capacity < kFloats) return INSUFFICIENT_EXTRAS;
    const float* color = ctx->extras;
    auto* out = static_cast<float*>(output);
    const bool transparent = color[3] < 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        for (int c = 0; c < 3; ++c)
            o[c] = color[c];
        o[3] = transparent ? color[3] : 1.0f;
        if (transparent)
            for (int c = 0; c < 3; ++c)
                o[4 + c] = color[4 + c];
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("trueFlat", vertexColorOps(shade)) == 0;

} // namespace
