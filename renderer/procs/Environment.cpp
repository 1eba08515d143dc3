// environment: a colour from a reflection map by the sample's second
// direction: a latitude-longitude map (four jittered lookups), a cube map,
// or a one-dimensional ramp by height.
#include <cmath>
#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/Combiner.h"
#include "renderer/procs/EnvironmentMap.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/system/OurRand.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableSample.h"

namespace {

// Turns each sample's reflection direction into map coordinates and writes the texel found there,
// scaled to 0..1, as the sample's colour. setup probes the named table for alpha and prepare takes
// it in the matching format, so setup must run first. shade rotates the direction to world space
// unless the map is local, then follows the ramp, latLong or cube path according to the table's
// shape and the type parameter. latLongCoords and cubeCoords are pure geometry and hold no state,
// whereas latLong advances a random word in the library context.
constexpr float kPi = 3.14159265358979f;

struct EnvironmentBlock {
    char* name;
    float color[4];
    int32_t flip;
    float shininess;
    int16_t type;
    int32_t localMap;
    float shadowColor[8];
    float lineColor[8];
    char properties[32];
    // Derived.
    HeldTable held;
    // Set by setup from the probe and read by prepare to choose the table format.
    bool noAlpha;
};

const StaticParam kTable[] = {
    {"before", 0, LINK_BEFORE, 0},
    {"name", 42, LINK_PLAIN, offsetof(EnvironmentBlock, name)},
    {"color", 13, LINK_PLAIN, offsetof(EnvironmentBlock, color)},
    {"flip", 3, LINK_PLAIN, offsetof(EnvironmentBlock, flip)},
    {"shininess", 6, LINK_PLAIN, offsetof(EnvironmentBlock, shininess)},
    {"type", 2, LINK_PLAIN, offsetof(EnvironmentBlock, type)},
    {"localMap", 3, LINK_PLAIN, offsetof(EnvironmentBlock, localMap)},
    {"shadowColor", 14, LINK_PLAIN, offsetof(EnvironmentBlock, shadowColor)},
    {"lineColor", 14, LINK_PLAIN, offsetof(EnvironmentBlock, lineColor)},
    {"properties", 25, LINK_PLAIN, offsetof(EnvironmentBlock, properties)},
    {"after", 0, LINK_AFTER, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<EnvironmentBlock>(proc, kTable, [](EnvironmentBlock& b) {
        for (float& c : b.color)
            c = 1.0f;
        b.shininess = 0.32f;
        // Type 2 selects the cube map and type 1 the latitude-longitude map; a ramp ignores the
        // type.
        b.type = 2;
        for (int i = 0; i < 8; ++i)
            b.shadowColor[i] = b.lineColor[i] = -1.0f;
    });
}

ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    EnvironmentBlock& b = block<EnvironmentBlock>(proc);
    *needs |= 0x4000 | NEEDS_PER_SAMPLE;
    TableFacts facts{};
    const ZvStatus status = probeTable(proc, b.name, tableOptions(b.properties), &facts);
    // A failed probe leaves outType unset and noAlpha as it was.
    if (status != 0) return status;
    b.noAlpha = (facts.flags & TBL_NO_ALPHA) != 0;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    EnvironmentBlock& b = block<EnvironmentBlock>(proc);
    return takeTable(proc, &b.held, b.name, tableOptions(b.properties),
                     b.noAlpha ? TD_RGB8 : TD_RGBA8, SAMPLE_NONE, 0, tableOptions(b.properties));
}

ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    if (proc->priv != nullptr) {
        EnvironmentBlock& b = block<EnvironmentBlock>(proc);
        // The status is kept, not returned at once, so that a failed drop still lets the name and
        // the block be freed.
        status = dropTable(proc, &b.held, b.name, tableOptions(b.properties));
        procFree(b.name);
    }
    cleanupBlockProc(proc);
    return status;
}

// A signed 16-bit draw of the context's random word, over 2^15.
float jitter(int16_t* word) {
    uint16_t state = static_cast<uint16_t>(*word);
    const int16_t r = static_cast<int16_t>(ourRand(&state));
    *word = static_cast<int16_t>(state);
    // The result lies in [-1, 1): a draw of -32768 gives -1 and 16384 gives 0.5.
    return float(r) / 32768.0f;
}

ZvStatus latLong(const Proc* proc, const EnvironmentBlock& b, const float d[3], float rgba[4]) {
    Table* table = b.held.table;
    float uv[2];
    latLongCoords(d, b.flip != 0, uv);
    // A resolution of zero is taken as 1 so that the divisions below stay finite.
    const float w = float(table->resolution[0] > 0 ? table->resolution[0] : 1);
    const float h = float(table->resolution[1] > 0 ? table->resolution[1] : 1);
    // Shifts by half a texel, about 0.001 on a map 512 wide, which latLongCoords leaves to its
    // caller.
    uv[0] -= 0.5f / w;
    uv[1] -= 0.5f / h;
    // The jitter shrinks as shininess grows: the default 0.32 gives about 0.001, and 2 gives none.
    const float k = 0.0006f * (2.0f - b.shininess);
    // The shorter side gets the larger factor, so the jitter covers equal distances in texels. On
    // a map 1024 by 512, su is 1 and sv is 2, and 1 * 1024 equals 2 * 512.
    const float su = h >= w ? h / w : 1.0f;
    const float sv = h >= w ? 1.0f : w / h;
    LibContext* context = globalsLibContext(proc->owner);
    // Stands in when there is no library context; the draws then start from 0 on every call and
    // repeat.
    int16_t spare = 0;
    int16_t* word = context != nullptr ? &context->magic : &spare;
    float sum[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; ++s) {
        // The braces fix the order of evaluation, so u takes the first draw and v the second.
        float at[2] = {uv[0] + jitter(word) * su * k, uv[1] + jitter(word) * sv * k};
        // u wraps across the seam, -0.001 becoming 0.999, while v folds back at the poles, 1.001
        // becoming 0.999.
        if (at[0] < 0.0f) at[0] += 1.0f;
        if (at[0] > 1.0f) at[0] -= 1.0f;
        if (at[1] < 0.0f) at[1] = -at[1];
        if (at[1] > 1.0f) at[1] = 2.0f - at[1];
        float texel[4] = {0, 0, 0, 0};
        const ZvStatus status = table->sample(table, at, nullptr, texel);
        if (status != 0) return status;
        for (int c = 0; c < 4; ++c)
            sum[c] += texel[c];
    }
    for (int c = 0; c < 4; ++c)
        rgba[c] = sum[c] / 4.0f;
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* output, int32_t n) {
    const EnvironmentBlock& b = block<EnvironmentBlock>(proc);
    auto* out = static_cast<float*>(output);
    Table* table = b.held.table;
    // With no table held, the color parameter serves for the whole batch.
    if (table == nullptr) {
        for (int32_t i = 0; i < n; ++i)
            setPair(out + 8 * i, b.color);
        return 0;
    }
    const bool ramp = table->lastDim == 0;
    // Checked before the loop, so an unsupported type fails without writing a sample.
    if (!ramp && b.type != 1 && b.type != 2) return INVALID_PROC_FLAG;
    const RenderGlobals* g = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    const float* toWorld = b.localMap == 0 && g != nullptr ? g->directionMatrix : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        float d[3] = {0, 0, 1};
        // Without reflections every sample looks along +z.
        if (ctx->reflections != nullptr) std::memcpy(d, ctx->reflections + 3 * i, sizeof d);
        if (toWorld != nullptr) transformDir(toWorld, d, d);
        float rgba[4] = {0, 0, 0, 0};
        ZvStatus status = 0;
        if (ramp) {
            float t = (d[1] + 1.0f) / 2.0f;
            // Clamps the height, so that -1, 0 and 1 read 0, 0.5 and 1. A NaN fails the first test
            // and lands on 0.
            t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
            const float at[2] = {t, 0.0f};
            status = table->sample(table, at, nullptr, rgba);
        } else if (b.type == 1) {
            status = latLong(proc, b, d, rgba);
        } else {
            int32_t face = 0;
            float at[2];
            if (!cubeCoords(d, &face, at)) {
                // A direction without a usable face takes the color parameter, which skips the
                // division by 255 below because it is not a texel.
                setPair(out + 8 * i, b.color);
                continue;
            }
            // The sampler has to match the format the table is really held in, so the choice goes
            // by the table and not by noAlpha.
            status = table->dataType == TD_RGB8 ? s2DRGB8CbEnv(table, at, &face, rgba)
                                                : s2DCubeEnv(table, at, &face, rgba);
        }
        if (status != 0) return status;
        for (float& c : rgba)
            c /= 255.0f;
        setPair(out + 8 * i, rgba);
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("environment", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shade;
                          o.getColor = combinerGetColorOf<EnvironmentBlock>;
                      })) == 0;

} // namespace

void latLongCoords(const float d[3], bool flip, float uv[2]) {
    float u = 0.0f;
    // Straight up or down has no heading, so u stays 0 there. Otherwise +x gives 0.25, and -x
    // gives -0.25, which wraps to 0.75.
    if (d[0] != 0.0f || d[2] != 0.0f) {
        u = std::atan2(d[0], d[2]) / (2.0f * kPi);
        if (u < 0.0f) u += 1.0f;
    }
    float y = d[1];
    // asin accepts only [-1, 1], and rounding can push a unit vector slightly past it. A NaN slips
    // through both comparisons and is caught by the next line.
    y = y > 1.0f ? 1.0f : y < -1.0f ? -1.0f : y;
    if (y != y) y = 0.0f;
    uv[0] = flip ? 1.0f - u : u;
    uv[1] = std::asin(y) / kPi + 0.5f;
}

bool cubeCoords(const float d[3], int32_t* face, float uv[2]) {
    const float ax = std::fabs(d[0]);
    const float ay = std::fabs(d[1]);
    const float az = std::fabs(d[2]);
    float m = 0.0f;
    float s = 0.0f;
    float t = 0.0f;
    // The comparisons settle ties so that each direction gets one face: z wins over an equal x,
    // and y wins over an equal x or z. For example, (1, 1, 1) goes to face 0.
    if (az >= ax && az > ay) {
        m = az;
        *face = d[2] > 0.0f ? 2 : 4;
        s = d[2] > 0.0f ? d[0] : -d[0];
        t = d[1];
    } else if (ay >= ax && ay >= az) {
        m = ay;
        *face = d[1] > 0.0f ? 0 : 5;
        s = d[0];
        t = d[1] > 0.0f ? -d[2] : d[2];
    } else {
        m = ax;
        *face = d[0] < 0.0f ? 1 : 3;
        s = d[0] < 0.0f ? d[2] : -d[2];
        t = d[1];
    }
    // The negated test rejects a NaN as well as zero, and protects the divisions by m.
    if (!(m > 0.0f)) return false;
    // Projects onto the face and moves -1..1 to 0..1: (0.5, 0, 1) has m = 1 and s = 0.5, giving u
    // = 0.75 and v = 0.5. As s and t never exceed m in size, the clamps below only trim rounding.
    const float clampU = 0.5f / m * s + 0.5f;
    const float clampV = 0.5f / m * t + 0.5f;
    uv[0] = clampU < 0.0f ? 0.0f : clampU > 1.0f ? 1.0f : clampU;
    uv[1] = clampV < 0.0f ? 0.0f : clampV > 1.0f ? 1.0f : clampV;
    return true;
}
