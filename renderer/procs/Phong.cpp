// The phong surface: ambient, diffuse and highlight shading with optional
// reflection and refraction rays. Its table is declared through the
// parameter interface; userDef shares the storage of color. Derived values
// (highlight scale and cut-off, the saved colour) live in its variables, so
// the parsed parameters stay as given and a second preparation changes
// nothing.
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ColorSurface.h"
#include "renderer/procs/HiLiteTable.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"
#include "renderer/system/ZbVector.h"

namespace {

// These values index both the parameter table and kDecls, so the two orders must agree. P_USERDEF
// has to stay directly before P_COUNT, because it also sizes kDecls and ends the declaring loop in
// create.
enum {
    P_COLOR,
    P_HILITE,
    P_KA,
    P_KD,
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
    P_COUNT
};

enum { V_SCALE, V_CUTOFF, V_DIFFUSE, V_HILITE, V_SAVED, V_COUNT };

struct Decl {
    const char* name;
    int16_t type;
    int16_t kind;
};

// Stops short of userDef: create fills that entry by hand, since it gets no storage of its own.
constexpr Decl kDecls[P_USERDEF] = {
    {"color", 34, LINK_BEFORE},    {"hilite", 26, LINK_ON_DEMAND}, {"ka", 6, LINK_PLAIN},
    {"kd", 6, LINK_PLAIN},         {"ks", 6, LINK_PLAIN},          {"kr", 6, LINK_PLAIN},
    {"kt", 6, LINK_PLAIN},         {"sp", 6, LINK_PLAIN},          {"twosided", 2, LINK_PLAIN},
    {"envColor", 34, LINK_BEFORE}, {"ior", 6, LINK_PLAIN},         {"shadowColor", 14, LINK_PLAIN},
    {"lineColor", 14, LINK_PLAIN},
};

// A slot is eight floats, two RGBA colours that both receive the same values; slot 2, for example,
// starts at storage + 16.
void fillPairs(float* storage, int slots, float r, float g, float b, float a) {
    for (int s = 0; s < slots; ++s) {
        float* c = storage + 8 * s;
        c[0] = c[4] = r;
        c[1] = c[5] = g;
        c[2] = c[6] = b;
        c[3] = c[7] = a;
    }
}

// userDef is taken off the shared node before the table is freed.
ZvStatus cleanup(Proc* proc) {
    // Both entries hold the same pointer, so leaving userDef's in place would hand the storage of
    // color to freeParams twice. The test covers a Proc that has no table yet.
    if (proc->params != nullptr) proc->params[P_USERDEF].value = nullptr;
    freeParams(proc);
    freeVars(proc);
    return 0;
}

// Each step runs only while status is 0, so the first failure skips the rest and reaches the
// single clean-up at the end. Whatever the cause, the caller then gets NO_MEMORY.
ZvStatus create(Proc* proc) {
    ZvStatus status = allocParams(proc, P_COUNT);
    for (int i = 0; status == 0 && i < P_USERDEF; ++i)
        status = declareParam(proc, i, kDecls[i].name, kDecls[i].type, kDecls[i].kind);
    if (status == 0) {
        ProcParam& userDef = proc->params[P_USERDEF];
        userDef.name = "userDef";
        userDef.type = 34;
        userDef.linkKind = LINK_BEFORE;
        // A result linked to userDef therefore lands where shade reads color. This needs color to
        // be declared already, and the type to match it.
        userDef.value = proc->params[P_COLOR].value;
        // Every slot gets the default, opaque red, because shade reads a separate pair for each
        // sample even when color has no link.
        fillPairs(paramAddr<float>(proc, P_COLOR), SURFACE_SLOTS, 1, 0, 0, 1);
        paramStore<float>(proc, P_KA, 0.3f);
        paramStore<float>(proc, P_KD, 0.4f);
        paramStore<float>(proc, P_KS, 0.3f);
        paramStore<float>(proc, P_SP, 0.2f);
        paramStore<int16_t>(proc, P_TWOSIDED, 1);
        paramStore<float>(proc, P_IOR, 1.0f);
        fillPairs(paramAddr<float>(proc, P_SHADOW), 1, -1, -1, -1, -1);
        fillPairs(paramAddr<float>(proc, P_LINE), 1, -1, -1, -1, -1);
        status = allocVars(proc, V_COUNT);
    }
    if (status == 0) status = declareVar(proc, V_SCALE, 4, 0);
    if (status == 0) status = declareVar(proc, V_CUTOFF, 4, 0);
    // Twelve bytes are three floats, and shade addresses this variable and V_HILITE at 3 * i for
    // sample i.
    if (status == 0) status = declareVar(proc, V_DIFFUSE, 12, 1);
    if (status == 0) status = declareVar(proc, V_HILITE, 12, 1);
    if (status == 0) status = declareVar(proc, V_SAVED, 32, 0);
    if (status != 0) {
        cleanup(proc);
        return NO_MEMORY;
    }
    return 0;
}

bool linked(const Proc* proc, int i) {
    return proc->params[i].link != nullptr;
}

// Needs are only ever added with OR, so bits the caller has already set survive. The answer
// depends on the parameter values at this moment: kr and kt decide whether the ray bits are asked
// for.
ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    *needs |= surfaceNeeds(paramAddr<float>(proc, P_COLOR), paramInt16(proc, P_TWOSIDED));
    *needs |= 0x2000 | 0x4000 | NEEDS_PER_SAMPLE | NEEDS_LIGHTS_FIRST;
    const float kt = paramFloat(proc, P_KT);
    if (paramFloat(proc, P_KR) != 0.0f || kt != 0.0f) {
        *needs |= 0x1000 | 0x800000 | 0x1000000;
        // The owner and its ray tree root are both tested before the transparency bits are added;
        // with kt at 0 these bits stay out even when kr asks for rays.
        if (proc->owner != nullptr && proc->owner->rootRayNode != nullptr && kt != 0.0f)
            *needs |= 0x8000 | 0x8000000 | NEEDS_OWN_TRANSPARENCY;
    }
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    const HighlightShape shape = highlightShape(paramFloat(proc, P_SP));
    varStore<float>(proc, V_SCALE, shape.scale);
    varStore<float>(proc, V_CUTOFF, shape.cutoff);
    // The pair is taken from slot 0 and its eight floats fill the 32 bytes declared for V_SAVED.
    // Without a userDef link nothing is saved, so shade must test the same link before reading it.
    if (linked(proc, P_USERDEF))
        std::memcpy(varAddr<float>(proc, V_SAVED), paramAddr<float>(proc, P_COLOR),
                    8 * sizeof(float));
    return 0;
}

// The highlight sums of the directed lights without a linked highlight:
// sample by sample the lights in order, so each sum sees the same products
// added in the same order as light by light; hilite ends holding the last
// directed light's strengths. Four samples at a time where the vector unit
// allows (the table look-up stays one by one).
void highlightSums(const ShdrContext* ctx, const HighlightShape& shape, int32_t n, float* hilite,
                   float* specular) {
    const uint8_t* table = hiLiteTable();
    const LightEntry* lights = ctx->lights;
    const int16_t count = ctx->lightCount;
    int32_t i = 0;
#if defined(__SSE__)
    // Takes whole groups of four and leaves the rest to the scalar loop, which goes on from the
    // same i: with n = 10, samples 0 to 7 are done here and 8 and 9 below.
    for (; i + 4 <= n; i += 4) {
        __m128 rx, ry, rz;
        vecLoadFour(ctx->reflections + 3 * i, rx, ry, rz);
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0;
        for (int16_t e = 0; e < count; ++e) {
            const LightEntry& entry = lights[e];
            // Such lights are passed over before dirs is read, here as in the scalar loop and in
            // the linked branch of shade.
            if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
            __m128 lx, ly, lz;
            vecLoadFour(entry.dirs[i], lx, ly, lz);
            // The four cosines go through memory for the table look-up. _mm_store_ps and
            // _mm_load_ps need 16-byte alignment, hence the alignas; hilite + i promises none, so
            // it is written with the unaligned store.
            alignas(16) float h[4];
            _mm_store_ps(h, vecDotFour(rx, ry, rz, lx, ly, lz));
            for (float& v : h)
                v = highlightFrom(table, shape, v);
            const __m128 hv = _mm_load_ps(h);
            _mm_storeu_ps(hilite + i, hv);
            __m128 r, g, b;
            lightColorLanes(entry.colors[i], r, g, b);
            s0 = _mm_add_ps(s0, _mm_mul_ps(r, hv));
            s1 = _mm_add_ps(s1, _mm_mul_ps(g, hv));
            s2 = _mm_add_ps(s2, _mm_mul_ps(b, hv));
        }
        // This overwrites while the scalar loop adds to what is there. Both give the same result
        // only because shade clears specular first.
        vecStoreFour(specular + 3 * i, s0, s1, s2);
    }
#endif
    for (; i < n; ++i) {
        const float* r = ctx->reflections + 3 * i;
        float* sp = specular + 3 * i;
        for (int16_t e = 0; e < count; ++e) {
            const LightEntry& entry = lights[e];
            if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
            const float* l = entry.dirs[i];
            const float h = highlightFrom(table, shape, r[0] * l[0] + r[1] * l[1] + r[2] * l[2]);
            hilite[i] = h;
            const float* lc = entry.colors[i];
            sp[0] += lc[0] * h;
            sp[1] += lc[1] * h;
            sp[2] += lc[2] * h;
        }
    }
}

// Gathers ambient, diffuse and highlight light for all samples first, then combines them into out
// in one loop, and hands out to the secondary rays last. Samples are eight floats apart in color
// and out, but three apart in the light sums.
ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = surfaceCount(n);
    auto* out = static_cast<float*>(output);
    const float* colors = paramAddr<float>(proc, P_COLOR);
    float* hilite = paramAddr<float>(proc, P_HILITE);
    float* diffuse = varAddr<float>(proc, V_DIFFUSE);
    float* specular = varAddr<float>(proc, V_HILITE);
    // The link decides two things: the ambient factor is multiplied by kd, and the environment
    // term is added below. With ka 0.3 and kd 0.4 the ambient factor drops to 0.12. An envColor
    // without a link adds nothing here.
    const bool envLinked = linked(proc, P_ENV);
    const float kd = paramFloat(proc, P_KD);
    const float ks = paramFloat(proc, P_KS);
    const float ka = paramFloat(proc, P_KA) * (envLinked ? kd : 1.0f);

    float ambient[3];
    ambientSum(ctx, ka, ambient);
    diffuseSum(ctx, n, kd, diffuse, hilite);
    // Needed even without highlights, since the combining loop reads these sums in either case.
    std::memset(specular, 0, sizeof(float) * 3 * size_t(n));
    const bool highlights = ks != 0.0f && ctx->reflections != nullptr;
    if (highlights) {
        HighlightShape shape{};
        shape.scale = varValue<float>(proc, V_SCALE);
        shape.cutoff = varValue<float>(proc, V_CUTOFF);
        // Only scale and cut-off are kept between prepare and shade, so the switch is rebuilt from
        // the scale: a scale of 0 means off.
        shape.on = shape.scale > 0.0f;
        if (!linked(proc, P_HILITE)) {
            highlightSums(ctx, shape, n, hilite, specular);
        } else {
            // The hilite storage carries data both ways: it holds the cosines between reflection
            // and light direction when the link runs, and the strengths afterwards. The link must
            // therefore run once per light, and its result be added before the next light
            // overwrites it.
            for (int16_t e = 0; e < ctx->lightCount; ++e) {
                const LightEntry& entry = ctx->lights[e];
                if ((entry.flags & LIGHT_NO_DIRECTION) != 0) continue;
                for (int32_t i = 0; i < n; ++i) {
                    const float* r = ctx->reflections + 3 * i;
                    const float* l = entry.dirs[i];
                    hilite[i] = r[0] * l[0] + r[1] * l[1] + r[2] * l[2];
                }
                const ZvStatus status = execLink(proc, ctx, P_HILITE, n);
                // Nothing has been written to out at this point.
                if (status != 0) return status;
                for (int32_t i = 0; i < n; ++i)
                    for (int c = 0; c < 3; ++c)
                        specular[3 * i + c] += entry.colors[i][c] * hilite[i];
            }
        }
    }

    // The highlight sums take ks as they join the colour.
    const float* env = paramAddr<float>(proc, P_ENV);
    // The surface colour tints ambient and diffuse light but not the highlight. With color (1, 0,
    // 0), ambient 0.3, diffuse 0.4, a highlight sum of 0.5 and ks 0.3, red becomes 0.7 + 0.15 =
    // 0.85, while green and blue get 0.15 each.
    for (int32_t i = 0; i < n; ++i) {
        const float* color = colors + 8 * i;
        const float* d = diffuse + 3 * i;
        float* sp = specular + 3 * i;
        float* o = out + 8 * i;
        float s0 = sp[0], s1 = sp[1], s2 = sp[2];
        // When highlights are off the sums are still zero and need no scaling. Otherwise the
        // scaled values are also written back, so V_HILITE ends up including ks.
        if (highlights) {
            s0 *= ks;
            s1 *= ks;
            s2 *= ks;
            sp[0] = s0;
            sp[1] = s1;
            sp[2] = s2;
        }
        float o0 = (ambient[0] + d[0]) * color[0] + s0;
        float o1 = (ambient[1] + d[1]) * color[1] + s1;
        float o2 = (ambient[2] + d[2]) * color[2] + s2;
        if (envLinked) {
            const float* e = env + 8 * i;
            o0 += ks * e[0];
            o1 += ks * e[1];
            o2 += ks * e[2];
        }
        const float a = color[3];
        o[0] = o0;
        o[1] = o1;
        o[2] = o2;
        o[3] = a;
        // The second colour of the pair passes through unlit.
        std::memcpy(o + 4, color + 4, 4 * sizeof(float));
    }

    // Has to follow the loop, because it is given out with the local shading already in it.
    const ZvStatus status = castSecondaryRays(proc, ctx, out, n, paramFloat(proc, P_KR),
                                              paramFloat(proc, P_KT), paramFloat(proc, P_IOR));
    if (status != 0) return status;
    // Puts the saved pair back into the first n slots, so values a userDef link left in color do
    // not carry over to the next call. It must wait until the colours have been used.
    if (linked(proc, P_USERDEF))
        refillColors(paramAddr<float>(proc, P_COLOR), varAddr<float>(proc, V_SAVED), n);
    return 0;
}

// Passes pointers into the parameter storage, of which color gives only the first slot.
// colorLinked tells surfaceGetColor that this slot may hold a link's result instead of the parsed
// value.
ZvStatus getColor(Proc* proc, float colors[8], int32_t request) {
    SurfaceColors source{};
    source.slot0 = paramAddr<float>(proc, P_COLOR);
    source.shadowColor = paramAddr<float>(proc, P_SHADOW);
    source.lineColor = paramAddr<float>(proc, P_LINE);
    source.colorLinked = linked(proc, P_COLOR);
    return surfaceGetColor(source, colors, request);
}

// Runs during static initialisation, which makes the class findable under this exact name.
// Operations not set here keep their entries from defaultProcOps.
[[maybe_unused]] const bool kRegistered = registerProcClass("phong", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanup;
                                                                o.shade = shade;
                                                                o.getColor = getColor;
                                                            })) == 0;

} // namespace
