// The ray hooks with their "nothing traced" defaults, and the transforms.
#include "renderer/procs/RayTrace.h"

#include "renderer/procs/ProcList.h"

namespace {

// Keeps two hook records: gLoaded, which a reset goes back to, and gHooks, which rayTraceHooks
// hands out. Both start as the stubs below and null hooks are skipped on the way in, so callers
// can call a slot without testing it. registerRayTracer merges into gLoaded and copies that to
// gHooks, while setRayTraceHooks changes gHooks alone. The transforms share none of this state and
// treat points as row vectors, with the translation in m[12] to m[14].
ZvStatus noReflection(ShdrContext* /*ctx*/, int32_t* outFlags, float* /*pair*/, int32_t /*i*/,
                      float /*k*/) {
    *outFlags = TRACE_NOTHING;
    return 0;
}

ZvStatus noRefraction(ShdrContext* /*ctx*/, float /*index*/, int32_t* outFlags, float* /*pair*/,
                      int32_t /*i*/, float /*k*/) {
    *outFlags = TRACE_NOTHING;
    return 0;
}

ZvStatus noShadow(RenderGlobals* /*globals*/, Prim* /*prim*/, RayRecord* /*ray*/,
                  Prim** outOccluder, float* /*color*/, int32_t* outHit) {
    if (outOccluder != nullptr) *outOccluder = nullptr;
    if (outHit != nullptr) *outHit = 0;
    return 0;
}

constexpr RayTraceHooks kDefaults = {noReflection, noRefraction, noShadow};
RayTraceHooks gLoaded = kDefaults; // the defaults under the ray module's hooks
RayTraceHooks gHooks = kDefaults;

template <typename T> void replace(T& slot, T given) {
    if (given != nullptr) slot = given;
}

} // namespace

void setRayTraceHooks(const RayTraceHooks& hooks) {
    replace(gHooks.traceReflection, hooks.traceReflection);
    replace(gHooks.traceRefraction, hooks.traceRefraction);
    replace(gHooks.traceShadow, hooks.traceShadow);
}

void registerRayTracer(const RayTraceHooks& hooks) {
    replace(gLoaded.traceReflection, hooks.traceReflection);
    replace(gLoaded.traceRefraction, hooks.traceRefraction);
    replace(gLoaded.traceShadow, hooks.traceShadow);
    // The whole record is copied, so hooks put in earlier by setRayTraceHooks are dropped here.
    gHooks = gLoaded;
}

void resetRayTraceHooks() {
    gHooks = gLoaded;
}

const RayTraceHooks& rayTraceHooks() {
    return gHooks;
}

// Transforms.
void reflectDir(const float n[3], const float d[3], float out[3]) {
    const float dot = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    // n must have unit length for a true mirror image. With n = (0, 0, 1) and d = (1, 0, -1), dot
    // is -1 and out becomes (1, 0, 1).
    if (dot < 0.0f) {
        const float x = d[0] - 2.0f * dot * n[0];
        const float y = d[1] - 2.0f * dot * n[1];
        const float z = d[2] - 2.0f * dot * n[2];
        out[0] = x;
        out[1] = y;
        out[2] = z;
    } else {
        out[0] = d[0];
        out[1] = d[1];
        out[2] = d[2];
    }
}

void transformPoint(const float m[16], const float p[3], float out[3]) {
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    // A w of 0 must not be divided by; r = (2, 4, 6, 2) gives (1, 2, 3).
    if (r[3] != 0.0f && r[3] != 1.0f) {
        for (int c = 0; c < 3; ++c)
            r[c] /= r[3];
    }
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void transformDir(const float m[16], const float d[3], float out[3]) {
    float r[3];
    // The translation is left out, as it must not turn a direction.
    for (int c = 0; c < 3; ++c)
        r[c] = d[0] * m[c] + d[1] * m[4 + c] + d[2] * m[8 + c];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
    normalizeVectors(out, 1);
}
