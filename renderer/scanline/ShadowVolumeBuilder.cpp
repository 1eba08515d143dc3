// Building and finishing shadow-volume polygons.
#include "renderer/scanline/ShadowVolumeBuilder.h"

#include <cstring>

#include "renderer/core/PolyList.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/scanline/GrowArray.h"
#include "renderer/scanline/ShadowCaps.h"
#include "renderer/scanline/ShadowDescList.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Collects the polygons of one kind of shadow-volume face in two growing arrays and turns them
// into a reference-counted PolyList, a description list and a box. addVolumePolygon appends;
// ZqShdDirPL then reads the builder without changing it, picks the front or back description of
// each polygon by the eye, drops the unused descriptions and renumbers the rest. The finished
// lists hold copies, so the builder still has to go through freeVolumeBuilder and the result
// through releaseVolumeFaces.
constexpr int32_t kFirstPolygons = 256;
constexpr int32_t kMorePolygons = 256;
constexpr int32_t kFirstVertices = 1024;
constexpr int32_t kMoreVertices = 1024;
constexpr int32_t kFloats = 6;

// Counted scratch that frees itself.
template <typename T> struct Scratch {
    // At least one item is asked for, so null items mean out of memory and not a count of zero.
    explicit Scratch(int64_t n)
        : items(static_cast<T*>(allocBytes(size_t(n > 0 ? n : 1) * sizeof(T)))) {}
    ~Scratch() {
        if (items != nullptr) freeBytes(items);
    }
    // A copy would free the same block twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* items;
};

// A counted copy of a text; null when out of memory.
char* copyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocBytes(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

// A description list of the kept texts, each its own group, one reference.
ZvStatus keptDescriptions(const ShadowDescList* descriptions, const int32_t* map, int32_t kept,
                          ProcList** out) {
    *out = nullptr;
    // Group starts are 16-bit, so a larger count could not be stored in them.
    if (kept > 0x7FFF) return NO_MEMORY;
    Scratch<char*> texts(kept);
    Scratch<int16_t> starts(kept);
    if (texts.items == nullptr || starts.items == nullptr) return NO_MEMORY;
    int32_t made = 0;
    for (int32_t d = 0; d < descriptions->count; ++d) {
        // A negative map entry marks a description that no polygon uses.
        if (map[d] < 0) continue;
        texts.items[made] = copyText(descriptions->texts[d]);
        if (texts.items[made] == nullptr) break;
        starts.items[made] = static_cast<int16_t>(made);
        ++made;
    }
    ZvStatus status = made == kept ? 0 : NO_MEMORY;
    if (status == 0)
        status = shadingHooks().makeProcList(texts.items, kept, starts.items, kept, out);
    if (status != 0) {
        // Just the first made entries were filled; the others are uninitialized and must not be
        // freed.
        for (int32_t i = 0; i < made; ++i)
            freeBytes(texts.items[i]);
        *out = nullptr;
        return status;
    }
    if (*out != nullptr) takeObject(reinterpret_cast<ObjectHeader*>(*out));
    return 0;
}

} // namespace

// Both arrays grow before anything is written and the counts change last, so a failure leaves the
// polygons already added as they were.
ZvStatus addVolumePolygon(VolumeBuilder* b, const float* positions, int32_t count,
                          const float* normal, int32_t description, int32_t flags, bool reversed) {
    if (!growArray(b->polygons, b->polygonRoom, b->polygonCount + 1, kFirstPolygons, kMorePolygons))
        return NO_MEMORY;
    // A PolyList polygon counts its vertices in 16 bits.
    if (count > 0x7FFF || int64_t(b->vertexCount) + count > 0x7FFFFFFF / kFloats) return NO_MEMORY;
    // vertexRoom counts floats, not vertices: the first room is 6 x 1024 = 6144.
    if (!growArray(b->vertices, b->vertexRoom, kFloats * (b->vertexCount + count),
                   kFloats * kFirstVertices, kFloats * kMoreVertices))
        return NO_MEMORY;
    float* out = b->vertices + int64_t(kFloats) * b->vertexCount;
    for (int32_t i = 0; i < count; ++i) {
        // Reversed with count 3 reads positions 2, 1, 0. The normal is stored as given, so the
        // caller passes the one that fits the turned polygon.
        const float* p = positions + 3 * int64_t(reversed ? count - 1 - i : i);
        std::memcpy(out + kFloats * i, p, 3 * sizeof(float));
        std::memcpy(out + kFloats * i + 3, normal, 3 * sizeof(float));
    }
    // first is the vertex count before this polygon's own vertices, so the count is raised
    // afterwards.
    b->polygons[b->polygonCount++] = VolumePolygon{count, description, b->vertexCount, flags};
    b->vertexCount += count;
    return 0;
}

void freeVolumeBuilder(VolumeBuilder* b) {
    if (b->polygons != nullptr) freeBytes(b->polygons);
    if (b->vertices != nullptr) freeBytes(b->vertices);
    *b = VolumeBuilder{};
}

ZvStatus ZqShdDirPL(const VolumeBuilder* b, const ShadowDescList* descriptions, bool perspective,
                    VolumeFaces* out) {
    *out = VolumeFaces{};
    if (b->polygonCount == 0) return 0;
    Scratch<int32_t> indices(b->polygonCount);
    Scratch<int32_t> map(descriptions->count);
    if (indices.items == nullptr || map.items == nullptr) return NO_MEMORY;
    for (int32_t i = 0; i < b->polygonCount; ++i) {
        const VolumePolygon& p = b->polygons[i];
        const float* v = b->vertices + int64_t(kFloats) * p.first;
        float centroid[3] = {0, 0, 0};
        for (int32_t k = 0; k < p.vertexCount; ++k)
            for (int c = 0; c < 3; ++c)
                centroid[c] += v[kFloats * k + c];
        for (float& c : centroid)
            c /= float(p.vertexCount);
        // v + 3 is the normal stored with the first vertex; the polygon's other vertices carry the
        // same one. Description 4 stays 4 when facing the eye and becomes 5 when facing away.
        indices.items[i] = p.description + (facesAwayFromEye(v + 3, centroid, perspective) ? 1 : 0);
    }
    // From here on indices refer to the compacted list, which the attributes below rely on: uses
    // of 5, 2, 5 become 1, 0, 1.
    const int32_t kept =
        compactDescriptions(indices.items, b->polygonCount, descriptions->count, map.items);
    if (kept < 0) return INVALID_ARGUMENT;

    PolyList* list = newPolyList(b->polygonCount, b->vertexCount, 3, 0, 0, 0);
    if (list == nullptr) return NO_MEMORY;
    takeObject(&list->header);
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int32_t i = 0; i < b->vertexCount; ++i) {
        const float* from = b->vertices + int64_t(kFloats) * i;
        // Positions are copied one for one in the same order, so p.first stays valid in the list;
        // the normals are left behind.
        std::memcpy(list->vertices + 3 * int64_t(i), from, 3 * sizeof(float));
        for (int c = 0; c < 3; ++c) {
            if (from[c] < box[c]) box[c] = from[c];
            if (from[c] > box[3 + c]) box[3 + c] = from[c];
        }
    }
    for (int32_t i = 0; i < b->polygonCount; ++i) {
        const VolumePolygon& p = b->polygons[i];
        PolyListPoly& q = list->polygons[i];
        q.vertexCount = static_cast<int16_t>(p.vertexCount);
        q.attribute = static_cast<int16_t>(indices.items[i]);
        q.first = p.first;
        q.flags = static_cast<int16_t>(p.flags);
    }
    ProcList* texts = nullptr;
    const ZvStatus status = keptDescriptions(descriptions, map.items, kept, &texts);
    if (status != 0) {
        // out is filled in only when both parts exist, so the caller still sees the empty value
        // set at the start.
        releaseObject(&list->header);
        return status;
    }
    out->polygons = list;
    out->descriptions = texts;
    std::memcpy(out->box, box, sizeof box);
    return 0;
}

// The reset at the end makes a second release do nothing.
void releaseVolumeFaces(VolumeFaces* faces) {
    if (faces->polygons != nullptr) releaseObject(&faces->polygons->header);
    if (faces->descriptions != nullptr)
        releaseObject(reinterpret_cast<ObjectHeader*>(faces->descriptions));
    *faces = VolumeFaces{};
}
