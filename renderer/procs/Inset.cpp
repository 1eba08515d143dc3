// inset: one linked result inside a rectangle of texture space, another
// outside, with a soft border of blendRegionSize; the rectangle may be
// turned by `degrees` about `origin`.
#include <cmath>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"

namespace {

// The most samples one shade call handles; the arrays in the block are sized by it.
constexpr int32_t kSlots = 32;
constexpr float kPi = 3.14159265358979f;

// The links deliver their colours into inside and outside, eight floats per sample, and weights
// says how to blend them. shade writes to these arrays, so the block serves one shade call at a
// time.
struct InsetBlock {
    float inside[kSlots][8];
    float outside[kSlots][8];
    float minUV[2];
    float maxUV[2];
    float blendRegionSize;
    float shadowColor[8];
    float lineColor[8];
    float origin[2];
    float degrees;
    // Derived by prepare.
    float outerMin[2];
    float outerMax[2];
    float k; // 1 / blendRegionSize, or 0
    float cosine;
    float sine;
    float offset[2];
    float weights[kSlots];
};

// Positions of the rows in kTable, used as link numbers by execLink. The two lists must keep the
// same order.
enum {
    P_BEFORE,
    P_INSIDE,
    P_OUTSIDE,
    P_MINUV,
    P_MAXUV,
    P_REGION,
    P_SHADOW,
    P_LINE,
    P_ORIGIN,
    P_DEGREES,
    P_AFTER
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"inside", 34, LINK_ON_DEMAND, offsetof(InsetBlock, inside)},
    {"outside", 34, LINK_ON_DEMAND, offsetof(InsetBlock, outside)},
    {"minUV", 10, LINK_PLAIN, offsetof(InsetBlock, minUV)},
    {"maxUV", 10, LINK_PLAIN, offsetof(InsetBlock, maxUV)},
    {"blendRegionSize", 6, LINK_PLAIN, offsetof(InsetBlock, blendRegionSize)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(InsetBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(InsetBlock, lineColor)},
    {"origin", 10, LINK_PLAIN, offsetof(InsetBlock, origin)},
    {"degrees", 6, LINK_PLAIN, offsetof(InsetBlock, degrees)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

// Sets outside to ones and the rectangle's upper corner to (1, 1), so an unlinked outside is
// white.
ZvStatus create(Proc* proc) {
    return createBlockProc<InsetBlock>(proc, kTable, [](InsetBlock& b) {
        for (auto& pair : b.outside)
            for (float& c : pair)
                c = 1.0f;
        b.maxUV[0] = b.maxUV[1] = 1.0f;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x10000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    InsetBlock& b = block<InsetBlock>(proc);
    const float r = b.blendRegionSize;
    for (int a = 0; a < 2; ++a) {
        // The border lies outside the rectangle: 0.2..0.8 with a region of 0.1 reaches from 0.1 to
        // 0.9.
        b.outerMin[a] = b.minUV[a] - r;
        b.outerMax[a] = b.maxUV[a] + r;
    }
    // Turns distance into weight without a division per sample. A region of 0 gives 0 instead of
    // an infinite factor.
    b.k = r != 0.0f ? 1.0f / r : 0.0f;
    b.cosine = 1.0f;
    b.sine = 0.0f;
    b.offset[0] = b.offset[1] = 0.0f;
    if (b.degrees != 0.0f) {
        // The angle is negated because the samples are turned, not the rectangle: turning them
        // back by degrees makes the rectangle appear turned forward.
        const float theta = -b.degrees * kPi / 180.0f;
        b.cosine = std::cos(theta);
        b.sine = std::sin(theta);
        // The offsets make the rotation leave origin in place. For 90 degrees about (0.5, 0.5)
        // cosine is 0, sine -1 and the offset (0, 1), so the sample (1, 0.5) is looked up at (0.5,
        // 0).
        b.offset[0] = (1.0f - b.cosine) * b.origin[0] + b.sine * b.origin[1];
        b.offset[1] = (1.0f - b.cosine) * b.origin[1] - b.sine * b.origin[0];
    }
    return 0;
}

// The weight of the inside at (u, v): 1 inside, 0 beyond the border.
float weightAt(const InsetBlock& b, float u, float v) {
    // Strict comparisons: a point exactly on an edge is not inner and is handled by the border
    // code below.
    const bool innerU = b.minUV[0] < u && u < b.maxUV[0];
    const bool innerV = b.minUV[1] < v && v < b.maxUV[1];
    float w = 0.0f;
    if (innerU && innerV) return 1.0f;
    if (u < b.outerMin[0] || u > b.outerMax[0] || v < b.outerMin[1] || v > b.outerMax[1])
        return 0.0f;
    // Beside an edge the weight is the distance from the outer rectangle times k. With the outer
    // edge at 0.1 and k = 10, v = 0.15 gives 0.5.
    if (innerU)
        w = v < b.maxUV[1] ? (v - b.outerMin[1]) * b.k : (b.outerMax[1] - v) * b.k;
    else if (innerV)
        w = u < b.maxUV[0] ? (u - b.outerMin[0]) * b.k : (b.outerMax[0] - u) * b.k;
    else {
        // Past a corner the distance to that corner counts, which rounds the border. Offsets of
        // 0.03 and 0.04 are 0.05 away, so k = 10 gives 0.5; from 0.1 on the result is 0 or less
        // and is clamped.
        const float du = u - (u >= b.maxUV[0] ? b.maxUV[0] : b.minUV[0]);
        const float dv = v - (v >= b.maxUV[1] ? b.maxUV[1] : b.minUV[1]);
        w = 1.0f - std::sqrt(du * du + dv * dv) * b.k;
    }
    return w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    // Cut to the size of the block's arrays, which the links and the weights fill.
    n = n > kSlots ? kSlots : n;
    InsetBlock& b = block<InsetBlock>(proc);
    if (ctx->uv == nullptr) return INFO_MISSING;
    auto* out = static_cast<float*>(output);
    bool allIn = true;
    bool allOut = true;
    const bool turned = b.degrees != 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float u = ctx->uv[2 * i];
        float v = ctx->uv[2 * i + 1];
        if (turned) {
            const float ru = b.cosine * u - b.sine * v + b.offset[0];
            const float rv = b.sine * u + b.cosine * v + b.offset[1];
            u = ru;
            v = rv;
        }
        b.weights[i] = weightAt(b, u, v);
        allIn = allIn && b.weights[i] == 1.0f;
        allOut = allOut && b.weights[i] == 0.0f;
    }
    // When the whole batch lies on one side, only that side's link runs and its colours are copied
    // straight out. An empty batch leaves both flags true and takes the inside.
    if (allIn || allOut) {
        const ZvStatus status = execLink(proc, ctx, allIn ? P_INSIDE : P_OUTSIDE, n);
        if (status != 0) return status;
        std::memcpy(out, allIn ? b.inside : b.outside, sizeof(float) * 8 * size_t(n));
        return 0;
    }
    // Both links run on the same context, so the guard puts the geometry back after the first;
    // otherwise the second could start from what the first changed. It is restored after the
    // second as well, before a failure is returned.
    GeometryGuard guard(proc, ctx);
    if (guard.status() != 0) return guard.status();
    ZvStatus status = execLink(proc, ctx, P_INSIDE, n);
    guard.restore();
    if (status == 0) status = execLink(proc, ctx, P_OUTSIDE, n);
    guard.restore();
    if (status != 0) return status;
    for (int32_t i = 0; i < n; ++i) {
        const float w = b.weights[i];
        float* o = out + 8 * i;
        // Weights of exactly 1 and 0 copy one side unchanged; only samples in the border are
        // mixed, with w as the share of the inside.
        if (w == 1.0f)
            std::memcpy(o, b.inside[i], 8 * sizeof(float));
        else if (w != 0.0f)
            mixPairs(b.outside[i], b.inside[i], w, o);
        else
            std::memcpy(o, b.outside[i], 8 * sizeof(float));
    }
    return 0;
}

// Registered during static initialisation like the other classes; cleanup needs nothing beyond the
// common block release, as shade and prepare allocate nothing of their own.
[[maybe_unused]] const bool kRegistered = registerProcClass("inset", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor =
                                                                    combinerGetColorOf<InsetBlock>;
                                                            })) == 0;

} // namespace
