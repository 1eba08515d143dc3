// grooves: tilts the normals along the edges of a repeating square cell of
// texture space, each sample by the edge nearest to it.
#include <cmath>

#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/TableLookup.h"

namespace {

// Tilts normals in a band along the borders of a square cell that repeats over texture space.
// prepare precomputes the mapping from texture coordinates to cells and copies amp and D into the
// slope and band width. shade reduces each coordinate to its place in the cell, gets a gradient
// from grooveGradient and passes it to bump. The effect goes through the context and not the
// output, so it must run before anything that lights with those normals.
struct GroovesBlock {
    float scale[2];
    float offset[2];
    uint8_t repeat; // read by nothing
    float amp;
    float D;
    // Derived.
    float invScale[2];
    float offsetOverScale[2];
    float slope;
    float width;
    float inner; // 1 - width
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"scale", 10, LINK_PLAIN, offsetof(GroovesBlock, scale)},
    {"offset", 10, LINK_PLAIN, offsetof(GroovesBlock, offset)},
    {"repeat", 1, LINK_PLAIN, offsetof(GroovesBlock, repeat)},
    {"amp", 6, LINK_PLAIN, offsetof(GroovesBlock, amp)},
    {"D", 6, LINK_PLAIN, offsetof(GroovesBlock, D)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<GroovesBlock>(proc, kTable, [](GroovesBlock& b) {
        b.scale[0] = b.scale[1] = 1.0f;
        b.amp = 1.0f;
        b.D = 0.25f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x2000 | 0x80000 | 0x10000 | 0x8000 | 0x1000 | 0x4000;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    GroovesBlock& b = block<GroovesBlock>(proc);
    for (int a = 0; a < 2; ++a) {
        // Splits (uv - offset) / scale into a product and a difference: scale 0.5 and offset 0.1
        // take 0.35 to 0.7 - 0.2 = 0.5.
        b.invScale[a] = 1.0f / b.scale[a];
        b.offsetOverScale[a] = b.offset[a] / b.scale[a];
    }
    b.slope = b.amp;
    b.width = b.D;
    b.inner = 1.0f - b.D;
    return 0;
}

// The fraction of a coordinate as the low 16 bits of its 16.16 value, in 64
// bits so that large coordinates keep repeating.
float cellFraction(float x) {
    double fixed = std::trunc(double(x) * 65536.0);
    // Converting a double outside the 64-bit range is undefined, so such values, infinities and
    // NaN become 0 first.
    if (!(fixed > -9.0e18 && fixed < 9.0e18)) fixed = 0.0;
    // The mask also wraps negatives the right way: 2.25 gives 0.25, and -0.25 is -16384, whose low
    // bits are 49152, giving 0.75.
    return float(int64_t(fixed) & 0xFFFF) / 65536.0f;
}

} // namespace

// The groove gradient of a cell position (shared with the tests).
void grooveGradient(float fu, float fv, float d, float slope, float g[2]) {
    g[0] = g[1] = 0.0f;
    // The two diagonals cut the cell into four triangles, one per edge, so corners never add two
    // tilts. With d = 0.25, (0.1, 0.5) belongs to the low-u edge and gets slope in u, while (0.4,
    // 0.5) lies too far in and stays flat.
    if (fv > fu && fu < 1.0f - fv) {
        if (fu < d) g[0] = slope;
    } else if (fv > fu) {
        if (fv > 1.0f - d) g[1] = -slope;
    } else if (fu < 1.0f - fv) {
        if (fv < d) g[1] = slope;
    } else if (fu > 1.0f - d) {
        // Opposite edges tilt in opposite directions, hence the sign.
        g[0] = -slope;
    }
}

namespace {

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* /*output*/, int32_t n) {
    const GroovesBlock& b = block<GroovesBlock>(proc);
    // Without texture coordinates the normals stay as they are.
    if (ctx->uv == nullptr) return 0;
    const RenderGlobals* g = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    const bool perspective = g != nullptr && g->perspective != 0;
    for (int32_t i = 0; i < n; ++i) {
        const float fu = cellFraction(ctx->uv[2 * i] * b.invScale[0] - b.offsetOverScale[0]);
        const float fv = cellFraction(ctx->uv[2 * i + 1] * b.invScale[1] - b.offsetOverScale[1]);
        float gradient[2];
        grooveGradient(fu, fv, b.width, b.slope, gradient);
        // Flat parts of the cell skip bump, so their normals are not touched at all.
        if (gradient[0] != 0.0f || gradient[1] != 0.0f)
            bump(ctx, gradient, 1.0f, i, 1, perspective);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("grooves", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanupBlockProc;
                                                                o.shade = shade;
                                                            })) == 0;

} // namespace
