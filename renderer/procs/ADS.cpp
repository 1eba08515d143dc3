// The ADS surface: separate ambient, diffuse and specular colours, a
// power-of-two highlight, blends with a linked texture colour, opacity and
// environment colour, transparency, self-illumination, decals, a
// view-dependent opacity, and reflection and refraction rays. Preparing
// picks one of five shading paths so that common cases skip the per-sample
// blends. Parsed values stay as given: the opacity, the effective blends and
// the path are derived into fields of their own, so getColor answers alike
// before and after preparing and a second preparation changes nothing.
#include <cmath>

#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"

namespace {

// Computes lit surface colours and opacities for batches of samples, all from one parameter block
// per procedure. Creation fills the defaults, setup reports what the surface needs, and prepare
// derives the blends in force, the highlight constants and the shading path, so it has to run
// before shade. Each shade call first lets light fill the block's per-sample diffuse, specular and
// highlight arrays, then combines them with the colours along the chosen path. Secondary rays come
// last and only on the general path. A surface of type 0 skips all of this and returns its diffuse
// colour.
struct AdsBlock {
    float ambColor[4];
    float diffColor[4];
    float specColor[4];
    float transparency;
    float shininess;
    float txtBlend;
    float opacBlend;
    float envBlend;
    float txtColor[SURFACE_SLOTS][8];
    float opacValue[SURFACE_SLOTS];
    float envColor[SURFACE_SLOTS][8];
    int16_t selfIllum;
    int16_t type;
    int16_t twosided;
    int16_t decal;
    float reflBlend;
    float transBlend;
    float ior;
    float shadowColor[8];
    float lineColor[8];
    float specularOpacity;
    // Derived by prepare.
    float opacity;
    // Kept apart from the parsed txtBlend, opacBlend and envBlend because a blend is forced to 0
    // when nothing is linked to feed it.
    float txt; // the blends in force
    float opac;
    float env;
    int32_t powers; // n: the highlight is g^(2^n)
    // The smallest reflection cosine whose highlight is still counted; see prepare.
    float cutoff;
    float weight;
    int32_t mode; // 0 diffuse and highlight, 1 diffuse only, 2 self-illuminated
    int32_t path;
    // Copy of the first txtColor slot, used to refill the slots after shading when userDef is
    // linked.
    float saved[8];
    // Scratch results of light, overwritten by each shade call, so they carry nothing from one
    // batch to the next.
    float diffuse[SURFACE_SLOTS][3];
    float specular[SURFACE_SLOTS][3];
    float hilite[SURFACE_SLOTS];
};

// These index proc->params through linked(), so they must keep the order of kTable: a row inserted
// in one needs its twin at the same place in the other.
enum {
    P_BEFORE,
    P_AMB,
    P_DIFF,
    P_SPEC,
    P_TRANSPARENCY,
    P_SHININESS,
    P_TXTBLEND,
    P_OPACBLEND,
    P_ENVBLEND,
    P_TXTCOLOR,
    P_OPACVALUE,
    P_ENVCOLOR,
    P_SELFILLUM,
    P_TYPE,
    P_TWOSIDED,
    P_DECAL,
    P_REFLBLEND,
    P_TRANSBLEND,
    P_IOR,
    P_SHADOW,
    P_LINE,
    P_SPECOPACITY,
    P_USERDEF,
    P_AFTER
};

// Each offset says where a value lands in AdsBlock. The userDef row has the same offset as
// txtColor, so both write the same slots; that is why prepare saves the first slot when userDef is
// linked.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"ambColor", 13, LINK_PLAIN, offsetof(AdsBlock, ambColor)},
    {"diffColor", 13, LINK_PLAIN, offsetof(AdsBlock, diffColor)},
    {"specColor", 13, LINK_PLAIN, offsetof(AdsBlock, specColor)},
    {"transparency", 6, LINK_PLAIN, offsetof(AdsBlock, transparency)},
    {"shininess", 6, LINK_PLAIN, offsetof(AdsBlock, shininess)},
    {"txtBlend", 6, LINK_PLAIN, offsetof(AdsBlock, txtBlend)},
    {"opacBlend", 6, LINK_PLAIN, offsetof(AdsBlock, opacBlend)},
    {"envBlend", 6, LINK_PLAIN, offsetof(AdsBlock, envBlend)},
    {"txtColor", 34, LINK_BEFORE, offsetof(AdsBlock, txtColor)},
    {"opacValue", 26, LINK_BEFORE, offsetof(AdsBlock, opacValue)},
    {"envColor", 34, LINK_BEFORE, offsetof(AdsBlock, envColor)},
    {"selfIllum", 2, LINK_PLAIN, offsetof(AdsBlock, selfIllum)},
    {"type", 2, LINK_PLAIN, offsetof(AdsBlock, type)},
    {"twosided", 2, LINK_PLAIN, offsetof(AdsBlock, twosided)},
    {"decal", 2, LINK_PLAIN, offsetof(AdsBlock, decal)},
    {"reflBlend", 6, LINK_PLAIN, offsetof(AdsBlock, reflBlend)},
    {"transBlend", 6, LINK_PLAIN, offsetof(AdsBlock, transBlend)},
    {"ior", 6, LINK_PLAIN, offsetof(AdsBlock, ior)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(AdsBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(AdsBlock, lineColor)},
    {"specularOpacity", 6, LINK_PLAIN, offsetof(AdsBlock, specularOpacity)},
    {"userDef", 34, LINK_BEFORE, offsetof(AdsBlock, txtColor)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

constexpr float kPi = 3.14159265358979f;

// Squarings of a cosine beyond this leave 0 for anything below 1 (and the
// cut-off 1), so a larger count changes nothing but the time it takes.
constexpr int32_t kMaxPowers = 32;

// n = 10 x shininess + 0.005 truncated, within 0 .. kMaxPowers.
int32_t powerCount(float shininess) {
    // The default shininess 0.32 gives 3.205, hence 3 squarings and an exponent of 8. The small
    // addend keeps a product that rounds just under a whole number from losing a step.
    const float n = 10.0f * shininess + 0.005f;
    // The negated test also sends NaN to 0, and the cap is applied before the cast so that a huge
    // value is not converted to int32_t.
    if (!(n >= 1.0f)) return 0;
    return n >= float(kMaxPowers) ? kMaxPowers : int32_t(n);
}

ZvStatus create(Proc* proc) {
    return createBlockProc<AdsBlock>(proc, kTable, [](AdsBlock& b) {
        const float red[4] = {1, 0, 0, 1};
        std::memcpy(b.ambColor, red, sizeof red);
        std::memcpy(b.diffColor, red, sizeof red);
        for (float& c : b.specColor)
            c = 1.0f;
        b.shininess = 0.32f;
        for (auto& pair : b.txtColor)
            setPair(pair, red);
        b.type = 3;
        b.twosided = 1;
        b.ior = 1.0f;
        // A first component of -1 marks the colour as not given; getColor then derives one from
        // the diffuse colour.
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

bool linked(const Proc* proc, int i) {
    return proc->params[i].link != nullptr;
}

// 1 - transparency, or -1 - transparency for an additive surface.
float opacityOf(float transparency) {
    // A transparency of 0.3 gives 0.7, and -0.3 gives -0.7. The negative sign survives into the
    // alpha output, and since such an opacity is never 1, it also forces the general path.
    return transparency >= 0.0f ? 1.0f - transparency : -1.0f - transparency;
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    AdsBlock& b = block<AdsBlock>(proc);
    *outType = PROC_OUT_COLOR2;
    // The constant surface needs no lights, so it leaves before any lighting need is requested.
    if (b.type == 0) {
        *needs |= NEEDS_OUTLINES;
        if (b.transparency != 0.0f) *needs |= NEEDS_TRANSPARENT;
        return 0;
    }
    *needs |= 0x2000 | NEEDS_PER_SAMPLE | NEEDS_LIGHTS_FIRST;
    if (b.shininess > 0.0f) *needs |= 0x4000;
    if (b.specularOpacity != 0.0f) *needs |= 0x8000;
    if (b.twosided == 0) *needs |= NEEDS_ONE_SIDED;
    // A positive opacBlend counts as transparent even with transparency 0, because the opacity
    // then comes from a link per sample.
    if (b.transparency != 0.0f || b.opacBlend > 0.0f) *needs |= NEEDS_TRANSPARENT;
    if (b.reflBlend != 0.0f || b.transBlend != 0.0f) {
        *needs |= 0x1000 | 0x800000 | 0x1000000;
        // The additional needs of refraction are requested only when the owner has a root ray
        // node; owner may be null here, so it is tested first.
        if (proc->owner != nullptr && proc->owner->rootRayNode != nullptr && b.transBlend != 0.0f)
            *needs |= 0x8000 | 0x8000000 | NEEDS_OWN_TRANSPARENCY;
    }
    // Every non-zero type ends up as 3, since prepare only tells 0 from the rest.
    b.type = 3;
    return 0;
}

ZvStatus constantShade(Proc* proc, ShdrContext* ctx, void* output, int32_t n);
ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n);

int32_t choosePath(const AdsBlock& b) {
    // Anything the short paths leave out leads to path 4: decals, environment, linked opacity,
    // secondary rays or an opacity other than 1. The short paths can therefore write alpha 1
    // without looking.
    if (b.decal != 0 || b.env != 0.0f || b.opac != 0.0f || b.reflBlend != 0.0f ||
        b.transBlend != 0.0f || b.opacity != 1.0f)
        return 4;
    // A blend of exactly 1 replaces the surface colours by the texture, and exactly 0 ignores the
    // texture. Values between, such as 0.5, need the mix of path 4.
    if (b.txt == 1.0f) return b.shininess > 0.0f ? 0 : 1;
    if (b.txt == 0.0f) return b.shininess > 0.0f ? 2 : 3;
    return 4;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    AdsBlock& b = block<AdsBlock>(proc);
    b.opacity = opacityOf(b.transparency);
    if (b.type == 0) {
        // The shade slot is set on both branches, so preparing again after a change of type
        // selects the right function.
        proc->ops.shade = constantShade;
        return 0;
    }
    proc->ops.shade = shade;
    const bool txtLinked = linked(proc, P_TXTCOLOR);
    // A linked texture is enough to bring opacBlend into force: without a linked opacValue,
    // generalSample takes the texture's alpha instead.
    b.opac = linked(proc, P_OPACVALUE) || txtLinked ? b.opacBlend : 0.0f;
    b.txt = b.txtBlend;
    if (linked(proc, P_USERDEF))
        std::memcpy(b.saved, b.txtColor[0], sizeof b.saved);
    else if (!txtLinked)
        b.txt = 0.0f;
    b.env = linked(proc, P_ENVCOLOR) ? b.envBlend : 0.0f;
    b.powers = powerCount(b.shininess);
    if (b.powers > 0) {
        // Solves g^(2^n) = 0.001 for g, so fainter highlights are dropped before any squaring. For
        // shininess 0.32, n is 3, the cut-off is 0.001^(1/8), about 0.42, and the weight is
        // sin(0.503), about 0.48.
        b.cutoff = std::pow(0.001f, 1.0f / std::ldexp(1.0f, b.powers));
        b.weight = std::sin(b.shininess * kPi / 2.0f);
    } else {
        b.powers = 0;
        b.cutoff = 0.0f;
        b.weight = 0.0f;
    }
    // Self-illumination wins over shininess: in mode 2 the lights add no diffuse part, but
    // highlights are still added when shininess is positive.
    b.mode = b.selfIllum != 0 ? 2 : b.shininess > 0.0f ? 0 : 1;
    // Must come last, because the choice reads the opacity and blends derived above.
    b.path = choosePath(b);
    return 0;
}

ZvStatus cleanup(Proc* proc) {
    return cleanupBlockProc(proc);
}

// The highlight of one light entry into S and H.
void addHighlights(AdsBlock& b, const ShdrContext* ctx, const LightEntry& entry, int32_t n) {
    if (ctx->reflections == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        const float* r = ctx->reflections + 3 * i;
        const float* l = entry.dirs[i];
        float g = r[0] * l[0] + r[1] * l[1] + r[2] * l[2];
        // Besides faint highlights this drops negative cosines, which repeated squaring would
        // otherwise turn positive.
        if (!(g > b.cutoff)) continue;
        // With 3 squarings a cosine of 0.9 becomes 0.81, 0.656 and then 0.430; the default weight
        // 0.48 makes that a highlight of about 0.21.
        for (int32_t k = 0; k < b.powers; ++k)
            g *= g;
        const float h = b.weight * g;
        b.hilite[i] += h;
        for (int c = 0; c < 3; ++c)
            b.specular[i][c] += h * entry.colors[i][c];
    }
}

// The lighting part: D, S, H and the ambient sum A.
void light(AdsBlock& b, const ShdrContext* ctx, int32_t n, float ambient[3]) {
    // A self-illuminated surface starts with full diffuse light, so its colour shows even when the
    // light list is empty.
    const float start = b.selfIllum != 0 ? 1.0f : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        b.diffuse[i][0] = b.diffuse[i][1] = b.diffuse[i][2] = start;
        b.specular[i][0] = b.specular[i][1] = b.specular[i][2] = 0.0f;
        b.hilite[i] = 0.0f;
    }
    ambient[0] = ambient[1] = ambient[2] = 0.0f;
    for (int16_t e = 0; e < ctx->lightCount; ++e) {
        const LightEntry& entry = ctx->lights[e];
        // A light without direction has no use for the cosine terms. Its first sample's colour
        // stands for the whole batch and goes into one sum shared by all samples.
        if ((entry.flags & LIGHT_NO_DIRECTION) != 0) {
            for (int c = 0; c < 3; ++c)
                ambient[c] += entry.colors[0][c];
            continue;
        }
        // One call adds both diffuse and highlight parts for the batch. If the normals or
        // reflections are missing in mode 0, no other branch takes over and the light adds
        // nothing.
        if (b.mode == 0 && ctx->normals != nullptr && ctx->reflections != nullptr) {
            fastLight(ctx->normals, ctx->reflections, &entry.dirs[0][0], &entry.colors[0][0],
                      &b.diffuse[0][0], &b.specular[0][0], b.weight, b.cutoff, b.powers, n,
                      b.hilite);
        } else if (b.mode == 1 && ctx->normals != nullptr) {
            for (int32_t i = 0; i < n; ++i) {
                const float* nrm = ctx->normals + 3 * i;
                const float* l = entry.dirs[i];
                const float d = nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2];
                // A light behind the surface has a negative cosine and must not subtract from the
                // sum.
                if (d > 0.0f)
                    for (int c = 0; c < 3; ++c)
                        b.diffuse[i][c] += d * entry.colors[i][c];
            }
        } else if (b.mode == 2 && b.shininess > 0.0f) {
            addHighlights(b, ctx, entry, n);
        }
    }
}

// Path 4, one sample.
void generalSample(const Proc* proc, const AdsBlock& b, const ShdrContext* ctx,
                   const float ambient[3], int32_t i, float* o) {
    const float* tex = b.txtColor[i];
    float dc[4];
    float ac[3];
    std::memcpy(dc, b.diffColor, sizeof dc);
    std::memcpy(ac, b.ambColor, sizeof ac);
    const float blend = b.txt;
    if (blend != 0.0f) {
        const float a = tex[3];
        const bool decal = b.decal != 0 && a != 1.0f;
        // For a decal this equals 1 - blend x a: with blend 1 and a = 0.25 the surface keeps 0.75
        // of its colour. The texture is still added as tex x blend, without a further factor a.
        const float t = decal ? (1.0f - a) + (1.0f - blend) * a : 1.0f - blend;
        for (int c = 0; c < 3; ++c) {
            // Only the three colour components are mixed; dc[3] keeps the fourth component of
            // diffColor.
            dc[c] = b.diffColor[c] * t + tex[c] * blend;
            ac[c] = b.ambColor[c] * t + tex[c] * blend;
        }
    }
    std::memcpy(o + 4, dc, sizeof dc);
    for (int c = 0; c < 3; ++c) {
        o[c] = ac[c] * ambient[c] + dc[c] * b.diffuse[i][c];
        if (b.shininess > 0.0f) {
            o[c] += b.specular[i][c] * b.specColor[c];
            // The environment share scales with shininess as well as env, so a surface with zero
            // shininess shows none.
            if (b.env != 0.0f) o[c] += b.specColor[c] * b.envColor[i][c] * b.env * b.shininess;
        }
    }
    float alpha = b.opacity;
    // The linked opacity replaces the one from transparency rather than multiplying it: a blend of
    // 0.5 and a value of 0.8 give 0.4.
    if (b.opac != 0.0f) alpha = b.opac * (linked(proc, P_OPACVALUE) ? b.opacValue[i] : tex[3]);
    if (b.specularOpacity != 0.0f && alpha != 1.0f) {
        // Without nDotV the surface counts as seen head on, which makes f 0 and leaves alpha
        // unchanged by the view angle.
        const float v = ctx->nDotV != nullptr ? std::fabs(ctx->nDotV[i]) : 1.0f;
        const float f = v <= 1.0f ? 1.0f - v : 0.0f;
        // Raises the opacity towards grazing views. With alpha 0.4 and v = 0.5, f is 0.5 and alpha
        // becomes 0.4 + 0.25 x 0.6 = 0.55.
        alpha = alpha + f * f * (1.0f - alpha);
        // Rays whose depth has its top bit set do not get the highlight's extra opacity.
        const bool shadowRay = ctx->rays != nullptr && (uint32_t(ctx->rays[i].depth) & 0x80000000u);
        if (!shadowRay) alpha += b.specularOpacity * b.hilite[i];
        if (alpha > 1.0f) alpha = 1.0f;
    }
    o[3] = alpha;
    if (alpha != 1.0f)
        for (int c = 0; c < 3; ++c)
            o[4 + c] = alpha * o[4 + c] + (1.0f - alpha);
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    // The block's arrays hold SURFACE_SLOTS samples, so the count goes through surfaceCount before
    // anything is indexed.
    n = surfaceCount(n);
    AdsBlock& b = block<AdsBlock>(proc);
    auto* out = static_cast<float*>(output);
    float ambient[3];
    // Has to precede the loop, which reads the sums it leaves in the block.
    light(b, ctx, n, ambient);
    const bool refill = linked(proc, P_USERDEF);
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        const float* tex = b.txtColor[i];
        switch (b.path) {
        case 0:
        case 1:
            for (int c = 0; c < 3; ++c) {
                // The texture stands in for both the diffuse and the ambient colour, which is what
                // the general mix gives at a blend of 1.
                o[c] = (b.diffuse[i][c] + ambient[c]) * tex[c];
                if (b.path == 0) o[c] += b.specular[i][c] * b.specColor[c];
            }
            o[3] = 1.0f;
            std::memcpy(o + 4, tex, 4 * sizeof(float));
            break;
        case 2:
        case 3:
            for (int c = 0; c < 3; ++c) {
                o[c] = b.diffuse[i][c] * b.diffColor[c] + ambient[c] * b.ambColor[c];
                if (b.path == 2) o[c] += b.specular[i][c] * b.specColor[c];
            }
            o[3] = 1.0f;
            std::memcpy(o + 4, b.diffColor, 4 * sizeof(float));
            break;
        default:
            generalSample(proc, b, ctx, ambient, i, o);
            break;
        }
    }
    if (b.path == 2 || b.path == 3) return 0;
    if (b.path == 4) {
        // Limited to path 4 because a non-zero reflBlend or transBlend always selects it. The call
        // works on the finished colours in out, hence its place after the loop.
        const ZvStatus status =
            castSecondaryRays(proc, ctx, out, n, b.reflBlend, b.transBlend, b.ior);
        if (status != 0) return status;
    }
    if (refill) refillColors(&b.txtColor[0][0], b.saved, n);
    return 0;
}

ZvStatus constantShade(Proc* proc, ShdrContext* /*ctx*/, void* output, int32_t n) {
    n = surfaceCount(n);
    const AdsBlock& b = block<AdsBlock>(proc);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < n; ++i) {
        float* o = out + 8 * i;
        std::memcpy(o, b.diffColor, 3 * sizeof(float));
        // An additive surface has a negative opacity and takes this branch too. At opacity 1 or
        // more the second colour is not written.
        if (b.opacity < 1.0f) {
            o[3] = b.opacity;
            std::memcpy(o + 4, b.diffColor, 3 * sizeof(float));
        } else {
            o[3] = 1.0f;
        }
    }
    return 0;
}

ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    const AdsBlock& b = block<AdsBlock>(proc);
    // Derived afresh from transparency instead of read from b.opacity, which is not set until
    // prepare has run.
    const float opacity = opacityOf(b.transparency);
    const float* given = request == PROC_COLOR_SHADOW ? b.shadowColor
                         : request == PROC_COLOR_LINE ? b.lineColor
                                                      : nullptr;
    // A request outside the range returns 0 and leaves colors untouched.
    if (request < PROC_COLOR_SHADOW || request > PROC_COLOR_INTRINSIC) return 0;
    // Only the first component is tested, so a given colour is returned whole, without applying
    // the opacity.
    if (given != nullptr && given[0] != -1.0f) {
        std::memcpy(colors, given, 8 * sizeof(float));
        return 0;
    }
    setPair(colors, b.diffColor);
    colors[3] = opacity;
    // The same fade towards white as in generalSample, in another form: opacity 0.25 and a
    // component of 0.2 give 1 - 0.25 x 0.8 = 0.8.
    if (request == PROC_COLOR_SHADOW && opacity != 1.0f)
        for (int c = 0; c < 3; ++c)
            colors[4 + c] = 1.0f - opacity * (1.0f - colors[4 + c]);
    return 0;
}

// Runs while static objects are initialised; the constant exists only to trigger the call and is
// true when the name was found in the table.
[[maybe_unused]] const bool kRegistered = registerProcClass("ADS", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanup;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                            })) == 0;

} // namespace
