// The metal surface: its highlights take the base colour when seen head-on
// and turn white towards grazing views, and a transparent metal turns opaque
// towards grazing views and in its highlights.
#include <cmath>

#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/HiLiteTable.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"

namespace {

// Lights a metal in passes over up to SURFACE_SLOTS samples: view cosines, highlight tint, a
// highlight sum over the lights, then ambient, environment and alpha, and last the secondary rays.
// The passes hand their results on through arrays in MetalBlock, so two shade calls on the same
// procedure must not overlap. Prepare has to run first, since it derives the highlight shape from
// sp and saves the colour that shade puts back at its end.
struct MetalBlock {
    float color[SURFACE_SLOTS][8];
    float hilite[SURFACE_SLOTS];         // working storage (a link is never run)
    float reflectance[SURFACE_SLOTS][8]; // working storage, filled by its link
    float ka;
    float ks;
    float kr;
    float kt;
    float sp;
    int16_t twosided;
    float envColor[SURFACE_SLOTS][8];
    float ior;
    float shadowColor[8];
    float lineColor[8];
    // Derived.
    float saved[8];
    float viewCos[SURFACE_SLOTS]; // absolute view cosines
    HighlightShape shape;
    float tint[SURFACE_SLOTS][3]; // the highlight colour M
    float hiColor[SURFACE_SLOTS][3];
    float hiSum[SURFACE_SLOTS];
};

// Indices into proc->params, so the order must match kTable entry for entry; a parameter added to
// one has to be added at the same place in the other.
enum {
    P_BEFORE,
    P_COLOR,
    P_HILITE,
    P_REFLECTANCE,
    P_KA,
    P_KS,
    P_KR,
    P_KT,
    P_SP,
    P_TWOSIDED,
    P_ENV,
    P_IOR,
    P_SHADOW,
    P_LINE,
    P_USERDEF,
    P_AFTER
};

// userDef has the offset of color: a link there writes its result over the surface colour, which
// is why prepare saves that colour and shade refills it.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"color", 34, LINK_BEFORE, offsetof(MetalBlock, color)},
    {"hilite", 26, LINK_ON_DEMAND, offsetof(MetalBlock, hilite)},
    {"reflectance", 34, LINK_ON_DEMAND, offsetof(MetalBlock, reflectance)},
    {"ka", 6, LINK_PLAIN, offsetof(MetalBlock, ka)},
    {"ks", 6, LINK_PLAIN, offsetof(MetalBlock, ks)},
    {"kr", 6, LINK_PLAIN, offsetof(MetalBlock, kr)},
    {"kt", 6, LINK_PLAIN, offsetof(MetalBlock, kt)},
    {"sp", 6, LINK_PLAIN, offsetof(MetalBlock, sp)},
    {"twosided", 2, LINK_PLAIN, offsetof(MetalBlock, twosided)},
    {"envColor", 34, LINK_BEFORE, offsetof(MetalBlock, envColor)},
    {"ior", 6, LINK_PLAIN, offsetof(MetalBlock, ior)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(MetalBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(MetalBlock, lineColor)},
    {"userDef", 34, LINK_BEFORE, offsetof(MetalBlock, color)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<MetalBlock>(proc, kTable, [](MetalBlock& b) {
        const float red[4] = {1, 0, 0, 1};
        for (auto& pair : b.color)
            setPair(pair, red);
        // kr and kt are not set and stay 0, so a default metal asks for no secondary rays.
        b.ka = 0.4f;
        b.ks = 0.6f;
        b.sp = 0.2f;
        b.twosided = 1;
        b.ior = 1.0f;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

bool linked(const Proc* proc, int i) {
    return proc->params[i].link != nullptr;
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    const MetalBlock& b = block<MetalBlock>(proc);
    *needs |= surfaceNeeds(b.color[0], b.twosided);
    *needs |= 0x2000 | 0x4000 | 0x8000 | NEEDS_PER_SAMPLE | NEEDS_LIGHTS_FIRST;
    if (b.kr != 0.0f || b.kt != 0.0f) {
        *needs |= 0x1000 | 0x800000 | 0x1000000;
        // Owning the transparency takes a root ray node as well as a nonzero kt; kr alone asks
        // only for the ray needs above.
        if (proc->owner != nullptr && proc->owner->rootRayNode != nullptr && b.kt != 0.0f)
            *needs |= 0x8000000 | NEEDS_OWN_TRANSPARENCY;
    }
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    MetalBlock& b = block<MetalBlock>(proc);
    b.shape = highlightShape(b.sp);
    // One element is enough, as refillColors spreads over the samples from it. It has to be taken
    // before a userDef link has written over the colour.
    std::memcpy(b.saved, b.color[0], sizeof b.saved);
    return 0;
}

// A light channel's share of a highlight: none for a dark channel, the
// tint scaled by a dim one, the tint itself from 1 up.
float channel(float light, float tint) {
    if (light <= 0.0f) return 0.0f;
    // With a tint of 0.8, a light of 0.5 gives 0.4 and a light of 3 gives 0.8: a bright light
    // cannot push a highlight past its tint.
    return light < 1.0f ? light * tint : tint;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = surfaceCount(n);
    MetalBlock& b = block<MetalBlock>(proc);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < n; ++i) {
        // Without view cosines each sample counts as seen head-on, which gives the base colour as
        // tint and adds no opacity. The absolute value treats both sides of the surface alike.
        b.viewCos[i] = ctx->nDotV != nullptr ? std::fabs(ctx->nDotV[i]) : 1.0f;
        // The block still holds the sums of the previous call. They are cleared even when ks is 0,
        // because the alpha step reads hiSum regardless.
        b.hiSum[i] = 0.0f;
        b.hiColor[i][0] = b.hiColor[i][1] = b.hiColor[i][2] = 0.0f;
    }
    if (b.ks != 0.0f) {
        if (linked(proc, P_REFLECTANCE)) {
            // The link leaves its result in b.reflectance; only the rgb of each sample is taken as
            // tint, in place of the view-dependent one.
            const ZvStatus status = execLink(proc, ctx, P_REFLECTANCE, n);
            if (status != 0) return status;
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(b.tint[i], b.reflectance[i], sizeof b.tint[i]);
        } else {
            // A cosine of 1 gives the base colour and 0 gives white. A channel of 0.2 seen at
            // cosine 0.5 becomes 1 - 0.5 * 0.8 = 0.6.
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    b.tint[i][c] = 1.0f - b.viewCos[i] * (1.0f - b.color[i][c]);
        }
        for (int16_t e = 0; e < ctx->lightCount && ctx->reflections != nullptr; ++e) {
            const LightEntry& entry = ctx->lights[e];
            // The loop below reads a direction for each sample, so lights flagged as having none
            // are passed over.
            if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
            for (int32_t i = 0; i < n; ++i) {
                const float* r = ctx->reflections + 3 * i;
                const float* l = entry.dirs[i];
                b.hilite[i] = highlight(b.shape, r[0] * l[0] + r[1] * l[1] + r[2] * l[2]);
            }
            for (int32_t i = 0; i < n; ++i) {
                const float h = b.hilite[i];
                if (h == 0.0f) continue;
                for (int c = 0; c < 3; ++c)
                    b.hiColor[i][c] += channel(entry.colors[i][c], b.tint[i][c]) * b.ks * h;
                // The sum takes neither the light's colour nor ks, so a highlight adds to the
                // opacity even where the light is dark; ks comes in at the alpha step.
                b.hiSum[i] += h;
            }
        }
    }
    float ambient[3];
    ambientSum(ctx, b.ka, ambient);
    // A constant envColor has no effect: the environment term is added only when a link supplies
    // it.
    const bool envLinked = linked(proc, P_ENV);
    for (int32_t i = 0; i < n; ++i) {
        const float* color = b.color[i];
        float* o = out + 8 * i;
        for (int c = 0; c < 3; ++c) {
            o[c] = color[c] * ambient[c];
            // With ks 0 the tint was not computed in this call and holds old values, so it must
            // not be read.
            if (b.ks != 0.0f) {
                o[c] += b.hiColor[i][c];
                if (envLinked) o[c] += b.ks * b.tint[i][c] * b.envColor[i][c];
            }
        }
        float alpha = color[3];
        if (alpha != 1.0f) {
            const float a = b.viewCos[i];
            // A cosine slightly above 1 from rounding would otherwise give a small positive square
            // and raise the alpha of a head-on view.
            const float f = a <= 1.0f ? 1.0f - a : 0.0f;
            // An alpha of 0.2 at cosine 0.5 gains 0.25 * 0.8 and becomes 0.4; a highlight sum of
            // 0.5 with ks 0.6 adds 0.3, giving 0.7. Several highlights can exceed 1, hence the
            // cap.
            alpha = alpha + f * f * (1.0f - alpha) + b.ks * b.hiSum[i];
            if (alpha > 1.0f) alpha = 1.0f;
        }
        o[3] = alpha;
        std::memcpy(o + 4, color + 4, 4 * sizeof(float));
    }
    // This has to follow the loop, as it works on the finished colours in out.
    const ZvStatus status = castSecondaryRays(proc, ctx, out, n, b.kr, b.kt, b.ior);
    if (status != 0) return status;
    // Puts the saved colour back over what the userDef link wrote into the shared storage.
    if (linked(proc, P_USERDEF)) refillColors(&b.color[0][0], b.saved, n);
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    const MetalBlock& b = block<MetalBlock>(proc);
    // Passes element 0 of the colour, together with whether a link drives it, since a linked
    // colour's stored value may not be the final one.
    const SurfaceColors source{b.color[0], b.shadowColor, b.lineColor, linked(proc, P_COLOR)};
    return surfaceGetColor(source, colors, request);
}

ZvStatus extra(Proc* /*proc*/) {
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("metal", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                                o.extra = extra;
                                                            })) == 0;

} // namespace
