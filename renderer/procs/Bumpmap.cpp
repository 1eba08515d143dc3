// bumpmap: tilts the batch's normals by the gradients of a bump table read
// at the sample's uv; a plain image gives its bump table derived from it.
#include <cstring>

#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/TableLookup.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableFormat.h"

namespace {

// Registers a procedure that looks up one gradient pair per sample and hands the pairs to bump, so
// its result goes through the context and the output pointer stays unused. setup probes the table
// and settles the mapping, prepare takes the table and works out the inverse mapping, and shade
// does the lookup. They pass their findings along in the derived half of the block, so they must
// run in that order. cleanup gives the table back before the block goes.
constexpr int32_t kSlots = 32;

struct BumpmapBlock {
    float scale[2];
    float offset[2];
    uint8_t repeat;
    float amp;
    char* name;
    int32_t sampletype;
    uint8_t mappingMode;
    uint8_t autocache;
    char properties[32];
    // Derived.
    HeldTable held;
    int32_t mode;
    // Set by setup from the probed facts and read by prepare, where it becomes the lowest bit of
    // derive.
    int16_t notBump;
    int16_t wantFootprints;
    float invScale[2];
    float offsetOverScale[2];
    // Scratch for one batch, overwritten by each shade call; its kSlots rows are why shade limits
    // n.
    float gradients[kSlots][2];
};

const StaticParam kTable[] = {
    {"scale", 10, LINK_PLAIN, offsetof(BumpmapBlock, scale)},
    {"offset", 10, LINK_PLAIN, offsetof(BumpmapBlock, offset)},
    {"repeat", 1, LINK_PLAIN, offsetof(BumpmapBlock, repeat)},
    {"amp", 6, LINK_PLAIN, offsetof(BumpmapBlock, amp)},
    {"name", 42, LINK_PLAIN, offsetof(BumpmapBlock, name)},
    {"sampletype", 3, LINK_PLAIN, offsetof(BumpmapBlock, sampletype)},
    {"mappingMode", 1, LINK_PLAIN, offsetof(BumpmapBlock, mappingMode)},
    {"autocache", 1, LINK_PLAIN, offsetof(BumpmapBlock, autocache)},
    {"properties", 25, LINK_PLAIN, offsetof(BumpmapBlock, properties)},
    {"before", 0, LINK_BEFORE, 0},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<BumpmapBlock>(proc, kTable, [](BumpmapBlock& b) {
        b.scale[0] = b.scale[1] = 1.0f;
        // NOT_GIVEN here and in mappingMode reaches settleMappingMode unchanged when the
        // description sets neither.
        b.repeat = NOT_GIVEN;
        b.amp = 1.0f;
        b.sampletype = -1;
        b.mappingMode = NOT_GIVEN;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    BumpmapBlock& b = block<BumpmapBlock>(proc);
    *needs |= 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x80000 | NEEDS_PER_SAMPLE;
    TableFacts facts{};
    ZvStatus status = probeTable(proc, b.name, tableOptions(b.properties), &facts);
    if (status != 0) return status;
    status = settleMappingMode(b.mappingMode, b.repeat, &b.mode);
    if (status != 0) return status;
    // A known data type decides alone; the format counts only when dataType is negative.
    const bool bumpTable =
        facts.dataType >= 0 ? facts.dataType == TD_BUMP : facts.format == FMT_OWN_BUMP;
    b.notBump = bumpTable ? 0 : 1;
    // An unset sample type (-1) asks for footprints just as SAMPLE_MIPMAP does.
    b.wantFootprints = b.sampletype == -1 || b.sampletype == SAMPLE_MIPMAP;
    if (b.wantFootprints) *needs |= 0x200000;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    BumpmapBlock& b = block<BumpmapBlock>(proc);
    // The two bits are independent: a plain image with autocache set gives 3, a bump table without
    // it gives 0.
    const int32_t derive = (b.notBump != 0 ? 1 : 0) | (b.autocache != 0 ? 2 : 0);
    const ZvStatus status = takeTable(proc, &b.held, b.name, tableOptions(b.properties), TD_BUMP,
                                      b.sampletype, derive, tableOptions(b.properties));
    if (status != 0) return status;
    for (int a = 0; a < 2; ++a) {
        // Worked out once here so that shade only copies: scale 2 with offset 1 gives 0.5 and 0.5.
        b.invScale[a] = 1.0f / b.scale[a];
        b.offsetOverScale[a] = b.offset[a] / b.scale[a];
    }
    return 0;
}

ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    // Without a private block there is neither a table nor a name to give back.
    if (proc->priv != nullptr) {
        BumpmapBlock& b = block<BumpmapBlock>(proc);
        // dropTable still reads the name, so the name is freed after it and the block holding both
        // goes last.
        status = dropTable(proc, &b.held, b.name, tableOptions(b.properties));
        procFree(b.name);
    }
    cleanupBlockProc(proc);
    return status;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* /*output*/, int32_t n) {
    n = n > kSlots ? kSlots : n;
    BumpmapBlock& b = block<BumpmapBlock>(proc);
    // With no table held the normals stay as they are and the call succeeds.
    if (b.held.table == nullptr) return 0;
    TableLookup l;
    l.table = b.held.table;
    l.mode = b.mode;
    l.sampleType = b.sampletype;
    l.scaleOffset =
        b.scale[0] != 1.0f || b.scale[1] != 1.0f || b.offset[0] != 0.0f || b.offset[1] != 0.0f;
    std::memcpy(l.invScale, b.invScale, sizeof l.invScale);
    std::memcpy(l.offsetOverScale, b.offsetOverScale, sizeof l.offsetOverScale);
    l.footprints = b.wantFootprints != 0;
    std::memcpy(l.scale, b.scale, sizeof l.scale);
    // Two channels match the row width of gradients, so sample i lands in gradients[i].
    l.channels = 2;
    const ZvStatus status = lookupBatch(l, ctx, n, &b.gradients[0][0]);
    // Leaving here keeps bump from using gradients of a failed lookup.
    if (status != 0) return status;
    // The context's globals win over the owner's; with neither, perspective counts as off.
    const RenderGlobals* g = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    bump(ctx, &b.gradients[0][0], b.amp, 0, n, g != nullptr && g->perspective != 0);
    return 0;
}

// The initializer does the registering when the program or module loads; the variable itself is
// not read.
[[maybe_unused]] const bool kRegistered = registerProcClass("bumpmap", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanup;
                                                                o.shade = shade;
                                                            })) == 0;

} // namespace
