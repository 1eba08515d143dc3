// The Gouraud vertex-colour surfaces: the colour from the batch's extras,
// extra j of sample i at j x capacity + i. trueGouraudR reads an opaque
// colour (three extras), trueGouraudRT a colour with alpha and the second
// colour's red, green and blue (seven extras).
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/VertexColorSurface.h"

namespace {

ZvStatus shadeR(Proc* /*proc*/, ShdrContext* ctx, void* output, int32_t n) {
    if (!hasExtras(ctx, 3)) return INSUFFICIENT_EXTRAS;
    auto* out = static_cast<float*>(output);
    const int32_t stride = ctx->capacity;
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        for (int c = 0; c < 3; ++c)
            o[c] = ctx->extras[c * stride + i];
        o[3] = 1.0f;
    }
    return 0;
}

ZvStatus shadeRT(Proc* /*proc*/, ShdrContext* ctx, void* output, int32_t n) {
    if (!hasExtras(ctx, 7)) return INSUFFICIENT_EXTRAS;
    auto* out = static_cast<float*>(output);
    const int32_t stride = ctx->capacity;
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        for (int c = 0; c < 4; ++c)
            o[c] = ctx->extras[c * stride + i];
        for (int c = 0; c < 3; ++c)
            o[4 + c] = ctx->extras[(4 + c) * stride + i];
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("trueGouraudR", vertexColorOps(shadeR)) == 0 &&
    registerProcClass("trueGouraudRT", vertexColorOps(shadeRT)) == 0;

} // namespace
