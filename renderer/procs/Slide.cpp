// The slide projector: a light at a position that projects a two-dimensional
// image along its axis. Its shadows come only from shadow volumes, whose
// items wait in a list and are applied after the projection.
#include <cmath>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightColor.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/table/Table.h"

namespace {

// Shades each light sample by turning its direction into the projector's view and reading the
// picture at the two angles found there, then dims the result by the waiting shadow items. prepare
// makes the unit axis and up, takes the image table and works out the half angles; toCamera then
// rebuilds the view from the world-space vectors. attenuate appends shadow items to a list that
// shade reads but does not empty, so later batches get them too, until resetColor or prepare sets
// the count back to zero.
struct SlideBlock {
    // Parameters.
    float position[3];
    float direction[3];
    float up[3];
    char* name;
    int16_t flags;
    int32_t dist;
    // Derived.
    float axis[3]; // unit, world space
    float unitUp[3];
    float camPos[3];
    float camAxis[3];
    float camUp[3];
    // Depends on camAxis and camUp, so frameMatrix must run again whenever either changes.
    float frame[16];
    // Half the angle the picture spans, in radians; shade compares it with the results of atan2.
    float halfX;
    float halfY;
    HeldTable image;
    float dirs[LIGHT_SAMPLES][3];
    // Invariant: waiting holds `waitingCount` of `waitingRoom` items.
    ShadowColorItem* waiting;
    int32_t waitingCount;
    int32_t waitingRoom;
};

// Each row ties a parameter name to its field by offset, so a new parameter needs both a field and
// a row. The null row must stay last.
const StaticParam kTable[] = {
    {"position", 9, LINK_PLAIN, offsetof(SlideBlock, position)},
    {"direction", 9, LINK_PLAIN, offsetof(SlideBlock, direction)},
    {"up", 9, LINK_PLAIN, offsetof(SlideBlock, up)},
    {"name", 42, LINK_PLAIN, offsetof(SlideBlock, name)},
    {"flags", 2, LINK_PLAIN, offsetof(SlideBlock, flags)},
    {"dist", 3, LINK_PLAIN, offsetof(SlideBlock, dist)},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<SlideBlock>(proc, kTable, [](SlideBlock& b) { b.dist = 100; });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x1000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

// The negated test also turns away a NaN length, which a plain `length <= 0` would let through. On
// failure out is left untouched.
bool unit(const float v[3], float out[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f)) return false;
    for (int c = 0; c < 3; ++c)
        out[c] = v[c] / length;
    return true;
}

// The frame that takes directions into the projector's view: the normal
// matrix of the matrix with columns -S, -up, -direction (S = direction x up).
void frameMatrix(SlideBlock& b) {
    // Works from the camera-space vectors, which prepare and toCamera must have set first.
    // Direction and up need not be perpendicular, but they must not be parallel, as S would then
    // be zero.
    const float* d = b.camAxis;
    const float* u = b.camUp;
    const float s[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2],
                        d[0] * u[1] - d[1] * u[0]};
    float m[16] = {};
    for (int r = 0; r < 3; ++r) {
        m[4 * r + 0] = -s[r];
        m[4 * r + 1] = -u[r];
        m[4 * r + 2] = -d[r];
    }
    m[15] = -1.0f;
    adjunct(m, b.frame);
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    SlideBlock& b = block<SlideBlock>(proc);
    // A table held from an earlier prepare goes back before anything can fail, and the list
    // restarts with its storage kept for reuse.
    dropTable(proc, &b.image, b.name, nullptr);
    b.waitingCount = 0;
    if (!unit(b.direction, b.axis) || !unit(b.up, b.unitUp)) return INVALID_VECTOR;
    // Until toCamera runs, the world-space vectors stand in for the camera-space ones, so the
    // frame is already filled in.
    std::memcpy(b.camPos, b.position, sizeof b.camPos);
    std::memcpy(b.camAxis, b.axis, sizeof b.camAxis);
    std::memcpy(b.camUp, b.unitUp, sizeof b.camUp);
    frameMatrix(b);
    ZvStatus status =
        takeTable(proc, &b.image, b.name, nullptr, TD_RGBA8, SAMPLE_BILINEAR, 0, nullptr);
    if (status != 0) return status;
    const Table* image = b.image.table;
    if (image->lastDim != 1) {
        dropTable(proc, &b.image, b.name, nullptr);
        return INFO_MISSING;
    }
    const float dist = float(b.dist);
    // The picture stands `dist` away, one unit per pixel. An image 200 wide at the default
    // distance of 100 gives atan(200 / 200), so 45 degrees to each side; a larger dist narrows the
    // beam.
    b.halfX = std::atan(float(image->resolution[0]) / (2.0f * dist));
    b.halfY = std::atan(float(image->resolution[1]) / (2.0f * dist));
    return 0;
}

ZvStatus cleanup(Proc* proc) {
    ZvStatus status = 0;
    if (proc->priv != nullptr) {
        SlideBlock& b = block<SlideBlock>(proc);
        // The name is still needed to drop the table, so it is freed only afterwards.
        status = dropTable(proc, &b.image, b.name, nullptr);
        procFree(b.name);
        procFree(b.waiting);
    }
    cleanupBlockProc(proc);
    return status;
}

// Reads the world-space position, axis and up and writes only the camera-space copies, so repeated
// calls do not pile one transform on another.
ZvStatus toCamera(Proc* proc, const float* matrix, const float* normalMatrix) {
    SlideBlock& b = block<SlideBlock>(proc);
    transformPoint(matrix, b.position, b.camPos);
    transformDir(normalMatrix, b.axis, b.camAxis);
    transformDir(normalMatrix, b.unitUp, b.camUp);
    frameMatrix(b);
    return 0;
}

ZvStatus shade(Proc* proc, ShdrContext* /*ctx*/, void* out, int32_t n) {
    SlideBlock& b = block<SlideBlock>(proc);
    auto* colors = static_cast<float*>(out);
    if (n > LIGHT_SAMPLES) n = LIGHT_SAMPLES;
    Table* image = b.image.table;
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        float v[3] = {0, 0, 0};
        if (image != nullptr) transformDir(b.frame, b.dirs[i], v);
        // The angles are measured from the projector's z axis, one sideways and one upward; only a
        // positive z counts as in front.
        const float ax = std::atan2(v[0], v[2]);
        const float ay = std::atan2(v[1], v[2]);
        if (image == nullptr || v[2] <= 0.0f || std::fabs(ax) > b.halfX ||
            std::fabs(ay) > b.halfY) {
            c[0] = c[1] = c[2] = 0.0f; // outside the picture; alpha as it was
            continue;
        }
        // Maps the angle linearly onto the picture: -halfX gives 0, straight ahead gives 0.5 and
        // halfX gives 1.
        const float uv[2] = {(ax + b.halfX) / (2.0f * b.halfX), (ay + b.halfY) / (2.0f * b.halfY)};
        float texel[4] = {0, 0, 0, 0}; // 0 to 255
        const ZvStatus status = image->sample(image, uv, nullptr, texel);
        if (status != 0) return status;
        for (int k = 0; k < 4; ++k)
            c[k] = texel[k] / 255.0f;
    }
    // The items multiply together, so each one dims what the ones before it left. Alpha is not
    // changed here.
    for (int32_t w = 0; w < b.waitingCount; ++w) {
        const ShadowColorItem& item = b.waiting[w];
        const float alpha = item.rgba[3];
        // Only the size of the count matters, not its sign: an alpha of 0.5 with a count of -2
        // gives a factor of 0.25.
        const int count = item.count < 0 ? -item.count : item.count;
        const float k = std::pow(1.0f - alpha, float(count));
        for (int32_t i = 0; i < n; ++i) {
            float* c = colors + 4 * i;
            // An alpha of 1 blacks the light out whatever the count; the power alone would give 1
            // for a count of 0.
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = alpha == 1.0f ? 0.0f : c[ch] * item.rgba[ch] * k;
        }
    }
    return 0;
}

ZvStatus resetColor(Proc* proc) {
    block<SlideBlock>(proc).waitingCount = 0;
    return 0;
}

// Stores a copy of the item and leaves the arithmetic to shade, since the picture's colour is not
// known until then.
ZvStatus attenuate(Proc* proc, const ShadowColorItem* item) {
    SlideBlock& b = block<SlideBlock>(proc);
    if (b.waitingCount == b.waitingRoom) {
        // Room grows by eight items at a time, from 0 to 8 to 16. The old list is released only
        // once the new one is filled, so running out of memory leaves the waiting items as they
        // were.
        const int32_t room = b.waitingRoom + 8;
        auto* grown =
            static_cast<ShadowColorItem*>(procAlloc(sizeof(ShadowColorItem) * size_t(room)));
        if (grown == nullptr) return NO_MEMORY;
        if (b.waitingCount > 0)
            std::memcpy(grown, b.waiting, sizeof(ShadowColorItem) * size_t(b.waitingCount));
        procFree(b.waiting);
        b.waiting = grown;
        b.waitingRoom = room;
    }
    b.waiting[b.waitingCount++] = *item;
    return 0;
}

// Initialising this constant is what registers the class, so the projector is known by name once
// the module has loaded.
[[maybe_unused]] const bool kRegistered = registerProcClass("slide", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanup;
                                                                o.shade = shade;
                                                                o.lightDir =
                                                                    pointLightDir<SlideBlock>;
                                                                o.toCamera = toCamera;
                                                                o.resetColor = resetColor;
                                                                o.attenuate = attenuate;
                                                                o.query = lightQuery<SlideBlock>;
                                                            })) == 0;

} // namespace
