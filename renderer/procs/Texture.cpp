// texture and opacity: a colour pair, or one opacity, per sample from a 2-D
// table read at the sample's uv. They share one table and private block;
// opacity blends nothing in and gives the mean of the colour it reads.
#include <cstring>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Combiner.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/TableLookup.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/table/Table.h"

namespace {

// Rows of the samples buffer. Both shade functions cap n to it, and it must not be smaller than
// lookupBatch's own cap of 32.
constexpr int32_t kSlots = 32;

// The fields down to matrix are parameters, reached through the offsets in kTable. Of the derived
// ones, setup fills mode, noAlpha and mippedFile, and prepare fills the held table, the inverses
// and the marks. samples is scratch space that each shaded batch overwrites.
struct TextureBlock {
    float scale[2];
    float offset[2];
    uint8_t repeat;
    char* name;
    int32_t sampletype;
    float color[4];
    uint8_t blend;
    int16_t opacity; // read by nothing
    float shadowColor[8];
    float lineColor[8];
    uint8_t mappingMode;
    uint8_t autocache;
    char properties[32];
    float matrix[9];
    // Derived.
    HeldTable held;
    int32_t mode;
    bool noAlpha;
    bool mippedFile;
    float invScale[2];
    float offsetOverScale[2];
    bool scaleMark;
    bool offsetMark;
    bool matrixMark;
    float samples[kSlots][4];
};

// Serves both classes, so a parameter added here appears on texture and opacity alike. The entry
// with the null name ends the list.
const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"scale", 10, LINK_PLAIN, offsetof(TextureBlock, scale)},
    {"offset", 10, LINK_PLAIN, offsetof(TextureBlock, offset)},
    {"repeat", 1, LINK_PLAIN, offsetof(TextureBlock, repeat)},
    {"name", 42, LINK_PLAIN, offsetof(TextureBlock, name)},
    {"sampletype", 3, LINK_PLAIN, offsetof(TextureBlock, sampletype)},
    {"color", 13, LINK_PLAIN, offsetof(TextureBlock, color)},
    {"blend", 1, LINK_PLAIN, offsetof(TextureBlock, blend)},
    {"opacity", 2, LINK_PLAIN, offsetof(TextureBlock, opacity)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(TextureBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(TextureBlock, lineColor)},
    {"mappingMode", 1, LINK_PLAIN, offsetof(TextureBlock, mappingMode)},
    {"autocache", 1, LINK_PLAIN, offsetof(TextureBlock, autocache)},
    {"properties", 25, LINK_PLAIN, offsetof(TextureBlock, properties)},
    {"matrix", 40, LINK_PLAIN, offsetof(TextureBlock, matrix)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

// The classes share every default except blend, which is 1 for texture and 0 for opacity.
ZvStatus createWithBlend(Proc* proc, uint8_t blend) {
    return createBlockProc<TextureBlock>(proc, kTable, [blend](TextureBlock& b) {
        b.scale[0] = b.scale[1] = 1.0f;
        b.repeat = NOT_GIVEN;
        b.sampletype = -1;
        b.color[0] = b.color[1] = b.color[2] = 1.0f;
        b.blend = blend;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
        b.mappingMode = NOT_GIVEN;
        // With zeros elsewhere this is the identity, which prepare recognises and sampleBatch then
        // passes on as no matrix.
        b.matrix[0] = b.matrix[4] = b.matrix[8] = 1.0f;
    });
}

ZvStatus createTexture(Proc* proc) {
    return createWithBlend(proc, 1);
}

ZvStatus createOpacity(Proc* proc) {
    return createWithBlend(proc, 0);
}

// Must run before prepare and shading, which read the noAlpha and mode settled here. The table
// itself is only probed, not held, at this point.
ZvStatus setupTexture(Proc* proc, int32_t* needs, int16_t* outType) {
    TextureBlock& b = block<TextureBlock>(proc);
    *needs |= 0x10000 | NEEDS_PER_SAMPLE;
    TableFacts facts{};
    ZvStatus status = probeTable(proc, b.name, tableOptions(b.properties), &facts);
    if (status != 0) return status;
    status = settleMappingMode(b.mappingMode, b.repeat, &b.mode);
    if (status != 0) return status;
    b.noAlpha = (facts.flags & TBL_NO_ALPHA) != 0;
    b.mippedFile = (facts.flags & TBL_MIPPED) != 0;
    // Transparency is left out only for a table without alpha that either repeats (mode 1) or is
    // blended over a color whose fourth value is 1. The same table in mode 2 with blend 0 still
    // asks for it.
    if (!(b.noAlpha && (b.mode == 1 || (b.blend == 1 && b.color[3] == 1.0f))))
        *needs |= NEEDS_TRANSPARENT;
    // The same choice as the footprints test in sampleBatch, made from the probed facts because no
    // table is held yet.
    if ((b.mippedFile && b.sampletype == -1) || b.sampletype == SAMPLE_MIPMAP) *needs |= 0x200000;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

// Reuses the texture setup, then overrides its output type and asks for transparency whatever the
// table's alpha.
ZvStatus setupOpacity(Proc* proc, int32_t* needs, int16_t* outType) {
    const ZvStatus status = setupTexture(proc, needs, outType);
    if (status != 0) return status;
    *needs |= NEEDS_TRANSPARENT;
    *outType = PROC_OUT_OPACITY;
    return 0;
}

// Needs setup's noAlpha to choose between three and four channels. When the table cannot be taken,
// the derived values below stay as they were.
ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    TextureBlock& b = block<TextureBlock>(proc);
    const ZvStatus status =
        takeTable(proc, &b.held, b.name, tableOptions(b.properties), b.noAlpha ? TD_RGB8 : TD_RGBA8,
                  b.sampletype, b.autocache != 0 ? 2 : 0, tableOptions(b.properties));
    if (status != 0) return status;
    // Turns (uv - offset) / scale into one multiply and one subtract per sample: scale 4 and
    // offset 1 give 0.25 and 0.25, so u = 3 becomes 0.75 - 0.25 = 0.5, the same as (3 - 1) / 4.
    for (int a = 0; a < 2; ++a) {
        b.invScale[a] = 1.0f / b.scale[a];
        b.offsetOverScale[a] = b.offset[a] / b.scale[a];
    }
    // If either mark is set, lookupBatch takes the scale and offset path and ignores the matrix.
    b.scaleMark = b.scale[0] != 1.0f || b.scale[1] != 1.0f;
    b.offsetMark = b.offset[0] != 0.0f || b.offset[1] != 0.0f;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A bytewise comparison, so an entry of -0.0 counts as a change; the matrix is then applied
    // although it alters nothing.
    b.matrixMark = std::memcmp(b.matrix, kIdentity, sizeof kIdentity) != 0;
    return 0;
}

// The order matters: dropTable still needs the name to free the key, and both live in the block,
// so the block goes last. A failed drop is reported only after everything else is cleaned up.
ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    if (proc->priv != nullptr) {
        TextureBlock& b = block<TextureBlock>(proc);
        status = dropTable(proc, &b.held, b.name, tableOptions(b.properties));
        procFree(b.name);
    }
    cleanupBlockProc(proc);
    return status;
}

// The lookup of one batch into the block's samples.
ZvStatus sampleBatch(TextureBlock& b, const ShdrContext* ctx, int32_t n) {
    TableLookup l;
    l.table = b.held.table;
    l.mode = b.mode;
    l.sampleType = b.sampletype;
    l.scaleOffset = b.scaleMark || b.offsetMark;
    std::memcpy(l.invScale, b.invScale, sizeof l.invScale);
    std::memcpy(l.offsetOverScale, b.offsetOverScale, sizeof l.offsetOverScale);
    l.matrix = b.matrixMark ? b.matrix : nullptr;
    l.footprints =
        (tableMipInfo(l.table) != nullptr && b.sampletype == -1) || b.sampletype == SAMPLE_MIPMAP;
    std::memcpy(l.scale, b.scale, sizeof l.scale);
    // The default of 4 channels in TableLookup matches the row width of samples.
    return lookupBatch(l, ctx, n, &b.samples[0][0]);
}

// The colour pair of one sample (false: nothing written).
bool texel(const TextureBlock& b, int32_t i, float* o) {
    // Samples come in 0 to 255 and are blended in 0 to 1, so 51 becomes 0.2.
    float t[4];
    for (int c = 0; c < 4; ++c)
        t[c] = b.samples[i][c] / 255.0f;
    // Without alpha and with an address mode set, the sampled fourth value is ignored and the
    // opacity is 1. In mode 0 even such a table goes through the alpha cases below.
    if (b.noAlpha && b.mode != 0) {
        if (b.blend != 0 && b.blend != 1 && b.blend != 2) return false;
        std::memcpy(o, t, 3 * sizeof(float));
        o[3] = 1.0f;
        if (b.blend == 0) {
            o[4] = o[5] = o[6] = 1.0f;
        } else {
            std::memcpy(o + 4, o, 4 * sizeof(float));
        }
        return true;
    }
    const float a = t[3];
    // Under blend 2 a sample with zero alpha is treated as under blend 0; any other alpha makes a
    // pair of the sample itself.
    if (b.blend == 0 || (b.blend == 2 && a == 0.0f)) {
        std::memcpy(o, t, 4 * sizeof(float));
        o[4] = o[5] = o[6] = 1.0f;
        return true;
    }
    if (b.blend == 2) {
        setPair(o, t);
        return true;
    }
    // From here on the sample lies over color by its alpha. The two ends are handled apart, so
    // full alpha passes the sample through unmixed.
    if (a == 1.0f) {
        setPair(o, t);
    } else if (a > 0.0f) {
        float mix[4];
        // With a = 0.25, a sample of 0.8 over a color of 0.4 gives 0.2 + 0.3 = 0.5. The result
        // keeps a as its fourth value; color[3] plays no part.
        for (int c = 0; c < 3; ++c)
            mix[c] = a * t[c] + (1.0f - a) * b.color[c];
        mix[3] = a;
        setPair(o, mix);
    } else {
        // At zero alpha color replaces the sample entirely, here including its own fourth value.
        setPair(o, b.color);
    }
    return true;
}

// Writes 8 floats per sample. Without a held table, or when sampling fails, output is left
// untouched; only the failure is reported.
ZvStatus shadeTexture(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = n > kSlots ? kSlots : n;
    TextureBlock& b = block<TextureBlock>(proc);
    if (b.held.table == nullptr) return 0;
    const ZvStatus status = sampleBatch(b, ctx, n);
    if (status != 0) return status;
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < n; ++i)
        texel(b, i, out + 8 * i);
    return 0;
}

ZvStatus shadeOpacity(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    n = n > kSlots ? kSlots : n;
    TextureBlock& b = block<TextureBlock>(proc);
    if (b.held.table == nullptr) return 0;
    const ZvStatus status = sampleBatch(b, ctx, n);
    if (status != 0) return status;
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < n; ++i) {
        float pair[8];
        // When texel returns false, pair is uninitialised, so out[i] must keep its earlier value.
        // Otherwise only the first three values count: 0.2, 0.4 and 0.6 give 0.4.
        if (texel(b, i, pair)) out[i] = (pair[0] + pair[1] + pair[2]) / 3.0f;
    }
    return 0;
}

ZvStatus extra(Proc* /*proc*/) {
    return 0;
}

// The initialiser does the registering during static initialisation. Because of the &&, opacity is
// registered only if texture succeeded.
[[maybe_unused]] const bool kRegistered =
    registerProcClass("texture", procOpsWith([](ProcOps& o) {
                          o.create = createTexture;
                          o.setup = setupTexture;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shadeTexture;
                          o.getColor = combinerGetColorOf<TextureBlock>;
                          o.extra = extra;
                      })) == 0 &&
    registerProcClass("opacity", procOpsWith([](ProcOps& o) {
                          o.create = createOpacity;
                          o.setup = setupOpacity;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shadeOpacity;
                      })) == 0;

} // namespace
