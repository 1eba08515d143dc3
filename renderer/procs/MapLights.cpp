// The lights the depth renderer makes maps for: which lights of an instance
// want them (the "flags" value of their description text), their lists, and
// the walk over each light's map views. Registered with the core's map-light
// hooks at load.
#include <cstdio>
#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/MapLightHooks.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/MapViews.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMatrix.h"

namespace {

// Description flag bits of a light.
constexpr int32_t kWantsMaps = 0x2;
constexpr int32_t kGlobal = 0x4;

// Tokens of a description that are looked at for its flags.
constexpr int32_t kMaxTokens = 32;

// The light's answers of begin and end that end the render.
constexpr ZvStatus kAbortMap = -1;

// The room of a view's name: more than the MAP_NAME_MAX characters a light
// copies, and the terminator.
constexpr size_t kNameRoom = MAP_NAME_MAX + 3;

int32_t lightsIn(const ProcList* list) {
    if (list == nullptr) return 0;
    return list->groupStarts != nullptr ? list->groupCount : list->count;
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The value of the first "flags" token among the first tokens of the text
// (blank and tab separate them); 0 without one.
int32_t flagsOfText(const char* text) {
    const char* p = text;
    for (int32_t token = 0; token < kMaxTokens; ++token) {
        while (blank(*p))
            ++p;
        if (*p == '\0') return 0;
        const char* start = p;
        while (*p != '\0' && !blank(*p))
            ++p;
        if (p - start >= 5 && std::strncmp(start, "flags", 5) == 0) {
            int value = 0;
            const size_t n = static_cast<size_t>(p - start);
            char copy[64];
            const size_t k = n < sizeof copy - 1 ? n : sizeof copy - 1;
            std::memcpy(copy, start, k);
            copy[k] = '\0';
            return std::sscanf(copy, "flags=%d", &value) == 1 ? value : 0;
        }
    }
    return 0;
}

// The description flags of light i of the list.
ZvStatus descriptionFlags(ProcList* list, int32_t i, int32_t* flags) {
    *flags = 0;
    const char* text = nullptr;
    const ZvStatus status = getDescByIdx(list, i, -1, &text);
    if (status != 0) return status;
    if (text == nullptr) return NULL_DESCRIPTOR;
    *flags = flagsOfText(text);
    return 0;
}

// Whether a light with these description flags belongs in the list.
bool wanted(int32_t flags, bool global, bool root) {
    if ((flags & kWantsMaps) == 0) return false;
    if (!global) return (flags & kGlobal) == 0;
    return root || (flags & kGlobal) != 0;
}

// Calls visit(instance, list, i) for every light that belongs in the list:
// the instance alone, or with global the whole tree below it depth first.
template <typename Visit>
ZvStatus eachMapLight(InstMarker* instance, bool global, bool root, Visit visit) {
    ProcList* lights = instance->lightDescs;
    for (int32_t i = 0; i < lightsIn(lights); ++i) {
        int32_t flags = 0;
        ZvStatus status = descriptionFlags(lights, i, &flags);
        if (status == 0 && wanted(flags, global, root)) status = visit(instance, lights, i);
        if (status != 0) return status;
    }
    if (!global) return 0;
    for (InstMarker* child = instance->firstChild; child != nullptr; child = child->nextSibling) {
        const ZvStatus status = eachMapLight(child, true, false, visit);
        if (status != 0) return status;
    }
    return 0;
}

// One light into the list's next entry: fetched, verified as a light,
// prepared, taken to camera space by the holder's world matrix (behind the
// main camera's own matrix when the camera puts it in front).
ZvStatus addMapLight(Renderer* renderer, InstMarker* holder, ProcList* lights, int32_t i,
                     RTLL* list) {
    if (list->count >= list->capacity) return 0;
    int32_t needs = 0;
    Proc* proc = nullptr;
    ZvStatus status = getProcByIdx(lights, &renderer->globals, i, -1, &needs, &proc);
    if (status == 0) status = vfyShadeTree(proc, proc->needs, LIGHT_ALLOWED_NEEDS, PROC_OUT_LIGHT);
    if (status == 0 && proc->ops.prepare != nullptr)
        status = proc->ops.prepare(proc, proc->needs & LIGHT_ALLOWED_NEEDS);
    if (status != 0) return status;
    float matrix[16], normal[16];
    std::memcpy(matrix, holder->localMatrix, sizeof matrix);
    if ((renderer->camera.flags & CAMERA_PRE_MATRIX) != 0)
        matMultiply(matrix, renderer->camera.matrix, matrix);
    adjunct(matrix, normal);
    if (proc->ops.toCamera != nullptr) status = proc->ops.toCamera(proc, matrix, normal);
    if (status != 0) return status;
    LightEntry& entry = list->entries[list->count];
    std::memset(&entry, 0, sizeof entry);
    entry.proc = proc;
    takeObject(&proc->header);
    ++list->count;
    return 0;
}

ZvStatus mapLights(Renderer* renderer, InstMarker* instance, int32_t global, RTLL** out) {
    *out = nullptr;
    if (instance == nullptr) return 0;
    const bool all = global != 0;
    const bool root = instance == renderer->rootInstance;
    int32_t n = 0;
    ZvStatus status = eachMapLight(instance, all, root, [&](InstMarker*, ProcList*, int32_t) {
        ++n;
        return ZvStatus{0};
    });
    if (status != 0 || n == 0) return status;
    RTLL* list = newRTLL(n);
    if (list == nullptr) return NO_MEMORY;
    takeObject(&list->header);
    status =
        eachMapLight(instance, all, root, [&](InstMarker* holder, ProcList* lights, int32_t i) {
            return addMapLight(renderer, holder, lights, i, list);
        });
    if (status != 0) {
        releaseObject(&list->header);
        return status;
    }
    *out = list;
    return 0;
}

// The views of one light; an operation the light lacks answers 0 there, and
// a light without views gives none.
ZvStatus lightViews(Renderer* renderer, Proc* proc, MapViewSink sink, void* user) {
    ZvStatus status = proc->ops.beginMap != nullptr ? proc->ops.beginMap(proc) : 0;
    if (status == kAbortMap) return FAILURE;
    if (status == 1) return 0;
    if (status != 0) return status;
    int16_t query = 0;
    if (proc->ops.query != nullptr) {
        status = proc->ops.query(proc, &query);
        if (status != 0) return status;
    }
    if (proc->ops.nextMapView != nullptr) {
        for (;;) {
            Camera camera{};
            OutputSpec output{};
            char name[kNameRoom + 1] = {};
            status = proc->ops.nextMapView(proc, &camera, &output, name, &renderer->camera,
                                           renderer->outputSpec);
            if (status == 1) break;
            if (status != 0) return status;
            name[kNameRoom] = '\0';
            status = sink(renderer, user, MapViewRequest{&camera, &output, name, query});
            if (status != 0) return status;
        }
    }
    status = proc->ops.endMap != nullptr ? proc->ops.endMap(proc) : 0;
    return status == kAbortMap ? FAILURE : status;
}

ZvStatus mapViews(Renderer* renderer, RTLL* list, MapViewSink sink, void* user) {
    if (list == nullptr) return 0;
    for (int16_t i = 0; i < list->count; ++i) {
        const ZvStatus status = lightViews(renderer, list->entries[i].proc, sink, user);
        if (status != 0) return status;
    }
    return 0;
}

[[maybe_unused]] const bool kRegistered = [] {
    setMapLightHooks(MapLightHooks{mapLights, mapViews});
    return true;
}();

} // namespace
