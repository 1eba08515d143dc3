// The directed light: a point light whose colour a one-dimensional byte
// table shapes by the angle between its axis and the direction to the
// shaded point, with optional distance falloff. Without a table every sample
// gets the current colour.
#include <cmath>

#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightColor.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/procs/TextureProc.h"
#include "renderer/table/Table.h"

namespace {

// Gives each sample the light's colour, dimmed by a table lookup on the angle to the beam axis and
// then by distance. prepare normalises the axis, seeds the camera-space copies and takes the
// table; toCamera then replaces those copies with transformed ones. shade reads the directions
// left in the block by lightDir, so with a table that call must come before it for the same
// samples.
struct DirectedBlock {
    // Parameters.
    float position[3];
    float direction[3];
    float color[4];
    float intensity;
    char* tableName;
    int16_t flags;
    float falloff[3];
    // Derived.
    float axis[3];   // normalised direction (zero stays zero), world space
    float camPos[3]; // position and axis in camera space
    float camAxis[3];
    float current[4];
    HeldTable held; // the beam table, or none
    int32_t useFalloff;
    float dirs[LIGHT_SAMPLES][3]; // of the last lightDir call
};

const StaticParam kTable[] = {
    {"position", 9, LINK_PLAIN, offsetof(DirectedBlock, position)},
    {"direction", 9, LINK_PLAIN, offsetof(DirectedBlock, direction)},
    {"color", 13, LINK_PLAIN, offsetof(DirectedBlock, color)},
    {"intensity", 6, LINK_PLAIN, offsetof(DirectedBlock, intensity)},
    {"tableName", 42, LINK_PLAIN, offsetof(DirectedBlock, tableName)},
    {"flags", 2, LINK_PLAIN, offsetof(DirectedBlock, flags)},
    {"falloff", 9, LINK_PLAIN, offsetof(DirectedBlock, falloff)},
    {nullptr, 0, 0, 0},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<DirectedBlock>(proc, kTable, [](DirectedBlock& b) {
        for (float& c : b.color)
            c = 1.0f;
        b.intensity = 1.0f;
        b.falloff[0] = 1.0f;
    });
}

ZvStatus setup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x1000 | NEEDS_PER_SAMPLE;
    *outType = PROC_OUT_LIGHT;
    return 0;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    DirectedBlock& b = block<DirectedBlock>(proc);
    // Gives back the table of an earlier prepare before another is taken, and also when the name
    // is now null and the method returns early.
    dropTable(proc, &b.held, b.tableName, nullptr);
    std::memcpy(b.axis, b.direction, sizeof b.axis);
    // shade uses a plain dot product as the cosine, which holds only for an axis of unit length.
    normalizeVectors(b.axis, 1);
    std::memcpy(b.camAxis, b.axis, sizeof b.camAxis);
    std::memcpy(b.camPos, b.position, sizeof b.camPos);
    std::memcpy(b.current, b.color, sizeof b.current);
    // The triple 1, 0, 0 counts as no falloff and spares shade the extra pass; 1, 0.1, 0 would
    // turn it on.
    b.useFalloff = b.falloff[0] != 1.0f || b.falloff[1] != 0.0f || b.falloff[2] != 0.0f;
    if (b.tableName == nullptr) return 0;
    return takeTable(proc, &b.held, b.tableName, nullptr, TD_BYTE, SAMPLE_BILINEAR, 0, nullptr);
}

ZvStatus cleanup(Proc* proc) {
    // Without a private block there is neither a table nor a name to release.
    if (proc->priv != nullptr) {
        DirectedBlock& b = block<DirectedBlock>(proc);
        // dropTable still needs the name, so the string is freed after it, and the block that
        // holds both goes last.
        dropTable(proc, &b.held, b.tableName, nullptr);
        procFree(b.tableName);
    }
    return cleanupBlockProc(proc);
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    const DirectedBlock& b = block<DirectedBlock>(proc);
    auto* colors = static_cast<float*>(out);
    // dirs has room for LIGHT_SAMPLES directions; samples past that are left unwritten.
    if (n > LIGHT_SAMPLES) n = LIGHT_SAMPLES;
    for (int32_t i = 0; i < n; ++i) {
        float* c = colors + 4 * i;
        std::memcpy(c, b.current, sizeof b.current);
        if (b.held.table == nullptr) continue;
        const float* l = b.dirs[i];
        const float cosine = b.camAxis[0] * l[0] + b.camAxis[1] * l[1] + b.camAxis[2] * l[2];
        // Maps the cosine to the table's range in reverse: 1 (along the axis) reads u = 0, 0 reads
        // 0.5 and -1 reads 1.
        const float uv[2] = {1.0f - (cosine + 1.0f) * 0.5f, 0.0f};
        unsigned char sample[4] = {0, 0, 0, 0};
        const ZvStatus status = b.held.table->sample(b.held.table, uv, nullptr, sample);
        // A failed lookup ends the batch, leaving this sample undimmed and the later ones unset.
        if (status != 0) return status;
        // Dividing by 256 makes byte 128 exactly 0.5, while the full byte 255 gives about 0.996, a
        // little under the untouched colour.
        const float scale = float(sample[0]) / 256.0f;
        for (int k = 0; k < 4; ++k)
            c[k] *= scale;
    }
    // Runs over the whole batch once the table has been applied, and measures from the
    // camera-space position.
    if (b.useFalloff) ::falloff(b.camPos, ctx, n, colors, b.falloff);
    return 0;
}

ZvStatus toCamera(Proc* proc, const float* matrix, const float* normalMatrix) {
    DirectedBlock& b = block<DirectedBlock>(proc);
    // Starts from the stored position and axis, not from the camera copies, so a repeated call
    // with a new matrix does not pile up transforms.
    transformPoint(matrix, b.position, b.camPos);
    // A zero axis has no direction to transform, so camAxis keeps the zero from prepare. Every
    // cosine is then 0, and with a table all samples read its middle, u = 0.5.
    if (b.axis[0] != 0.0f || b.axis[1] != 0.0f || b.axis[2] != 0.0f)
        transformDir(normalMatrix, b.axis, b.camAxis);
    return 0;
}

[[maybe_unused]] const bool kRegistered =
    registerProcClass("directed", procOpsWith([](ProcOps& o) {
                          o.create = create;
                          o.setup = setup;
                          o.prepare = prepare;
                          o.cleanup = cleanup;
                          o.shade = shade;
                          // Fills dirs, which shade reads when a table is held.
                          o.lightDir = pointLightDir<DirectedBlock>;
                          o.toCamera = toCamera;
                          o.resetColor = lightResetColor<DirectedBlock>;
                          o.attenuate = lightAttenuate<DirectedBlock, OpaqueShadow::AllZero>;
                          o.query = lightQuery<DirectedBlock>;
                      })) == 0;

} // namespace
